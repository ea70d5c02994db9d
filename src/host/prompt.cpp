// The prompt dialog's look, layout and key handling.
#include "host/prompt.h"

#include <algorithm>

#include "engine/core/utf8.h"
#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/text_object.h"
#include "engine/input/input_system.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"

namespace korv {
namespace {

// Panel size in pixels; layout centres it on the screen.
constexpr float kPanelW = 520, kPanelH = 210;
// The text field, from the panel's top-left corner; its text keeps kFieldPad from the sides.
constexpr float kFieldX = 24, kFieldY = 96, kFieldW = kPanelW - 48, kFieldH = 40, kFieldPad = 10,
                kFieldTextY = 8;
constexpr Rgb kCover = 0x03050A, kPanel = 0x0A101C, kEdge = 0x2EC8E8, kField = 0x03050A,
              kTextColor = 0xDEE3E7, kAccent = 0x7CF5FF;

// All prompt text uses one font family; only size, colour and weight vary.
TextStyle style(float size, Rgb color, int weight = 600) {
  TextStyle s;
  s.fontFamily = "'Exo 2', sans-serif";
  s.fontWeight = weight;
  s.fontSize = size;
  s.color = color;
  return s;
}

}  // namespace

// The hooks are installed once for the dialog's life, not per open; frozen reports open_, so
// scenes pause exactly while a prompt is open.
PromptDialog::PromptDialog(Game& game) : game_(game) {
  game_.frozen = [this] { return open_; };
  hookId_ = game_.input().addKeyHook([this](const KeyEventInfo& e) { return onKey(e); });
  // Each tick while open advances the caret clock and rebuilds the layout.
  game_.postTick.push_back([this](double dt) {
    if (!open_) return;
    caretClock_ += dt;
    refresh();
  });
}

// Removes the key hook added in the constructor.
PromptDialog::~PromptDialog() {
  game_.input().removeKeyHook(hookId_);
}

void PromptDialog::open(const std::string& message, const std::string& defaultText, Callback done) {
  // The earlier prompt's callback gets nullopt before the new one takes its place.
  if (open_) cancel();
  message_ = message;
  text_ = defaultText;
  done_ = std::move(done);
  open_ = true;
  // Restarts the blink so the caret shows at once.
  caretClock_ = 0;
  build();
}

void PromptDialog::build() {
  root_ = game_.overlay().create<Container>();
  // The large depth keeps the dialog above everything else in the overlay.
  root_->setDepth(1e9f);
  panel_ = root_->create<Graphics>();
  messageText_ = root_->create<Text>(game_.fonts(), 0, 0, message_, style(18, kTextColor));
  messageText_->updateStyle([](TextStyle& s) { s.wordWrapWidth = kPanelW - 48; });
  // Long text scrolls inside the field so the caret stays in view.
  fieldClip_ = root_->create<Container>();
  fieldText_ = fieldClip_->create<Text>(game_.fonts(), 0, 0, text_, style(18, kAccent, 500));
  caretText_ = fieldClip_->create<Text>(game_.fonts(), 0, 0, "|", style(18, kAccent, 500));
  okText_ = root_->create<Text>(game_.fonts(), 0, 0, "OK", style(18, kAccent, 700));
  cancelText_ = root_->create<Text>(game_.fonts(), 0, 0, "Cancel", style(18, kTextColor, 600));
  // Centred on their positions, with a hit area padded 20 px left and right and 10 px above and
  // below the text.
  for (Text* t : {okText_, cancelText_}) {
    t->setOrigin(0.5f, 0.5f);
    t->setInteractive(-20, -10, t->width() + 40, t->height() + 20);
  }
  okText_->on("pointerdown", [this](const PointerEvent&) { confirm(); });
  cancelText_->on("pointerdown", [this](const PointerEvent&) { cancel(); });
  layout();
}

void PromptDialog::layout() {
  float w = game_.scale().width(), h = game_.scale().height();
  // Centred: on a 1280x720 screen the panel starts at (380, 255).
  float px = (w - kPanelW) / 2, py = (h - kPanelH) / 2;
  Graphics& g = *panel_;
  g.clear();
  g.fillStyle(kCover, 0.72f).fillRect(0, 0, w, h);
  g.fillStyle(kPanel, 0.98f).fillRoundedRect(px, py, kPanelW, kPanelH, 10);
  g.lineStyle(2, kEdge, 0.9f).strokeRoundedRect(px, py, kPanelW, kPanelH, 10);
  const float fx = px + kFieldX, fy = py + kFieldY;
  g.fillStyle(kField, 1).fillRect(fx, fy, kFieldW, kFieldH);
  g.lineStyle(1, kEdge, 0.6f).strokeRect(fx, fy, kFieldW, kFieldH);
  messageText_->setPosition(px + 24, py + 22);
  const float inner = kFieldW - 2 * kFieldPad;
  fieldClip_->setClip(fx + kFieldPad, fy + 1, inner, kFieldH - 2);
  // How far text plus caret exceed the field: with inner 452, text 470 and caret 6 the text moves
  // 24 left, keeping the caret at the right edge.
  const float scroll = std::max(0.f, fieldText_->width() + caretText_->width() - inner);
  fieldText_->setPosition(fx + kFieldPad - scroll, fy + kFieldTextY);
  caretText_->setPosition(fieldText_->x + fieldText_->width(), fy + kFieldTextY);
  okText_->setPosition(px + kPanelW - 150, py + kPanelH - 34);
  cancelText_->setPosition(px + kPanelW - 64, py + kPanelH - 34);
}

void PromptDialog::refresh() {
  // The caret shows while the accumulated dt is in the first half of each 1000-unit period,
  // toggling every 500.
  caretText_->setVisible(static_cast<int>(caretClock_ / 500) % 2 == 0);
  fieldText_->setText(text_);
  layout();
}

bool PromptDialog::onKey(const KeyEventInfo& e) {
  // A key held as the dialog opened (the Enter that asked for it) must not stay down in the
  // game: releases pass through.
  if (!open_ || e.kind == KeyEventInfo::Kind::Up) return false;
  if (e.isText()) {
    text_ += e.text;
  } else if (e.isDown()) {
    if (e.code == "Enter" || e.code == "NumpadEnter")
      confirm();
    else if (e.code == "Escape")
      cancel();
    else if (e.code == "Backspace")
      popUtf8(text_);
  }
  // Enter or Escape has closed the dialog and destroyed its nodes, so refresh must not run then.
  if (open_) refresh();
  return true;  // modal: every key belongs to the dialog
}

void PromptDialog::answer(const std::string& text) {
  text_ = text;
  confirm();
}

void PromptDialog::confirm() {
  finish(text_);
}
void PromptDialog::cancel() {
  finish(std::nullopt);
}

void PromptDialog::finish(std::optional<std::string> result) {
  // A second finish does nothing, so each open delivers at most one answer.
  if (!open_) return;
  open_ = false;
  if (root_) root_->destroy();
  root_ = nullptr;
  // open_ is cleared and the callback moved out before it runs, so the callback may open a new
  // prompt without its own callback being cleared afterwards.
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) done(std::move(result));
}

}  // namespace korv
