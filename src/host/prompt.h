// PromptDialog: the modal text prompt — an in-game dialog with a message, an editable line
// (pre-filled with a default), OK and Cancel. While it is open the scenes are frozen and every
// key goes to the dialog; Enter confirms, Escape cancels. The answer arrives through the
// callback on the game thread: the text, or nothing when cancelled.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace korv {

class Game;
class Container;
class Graphics;
class Text;
struct KeyEventInfo;

class PromptDialog {
 public:
  using Callback = std::function<void(std::optional<std::string>)>;

  explicit PromptDialog(Game& game);
  ~PromptDialog();

  /// Opens the dialog; a prompt already open is cancelled first.
  void open(const std::string& message, const std::string& defaultText, Callback done);
  bool isOpen() const { return open_; }
  const std::string& message() const { return message_; }
  const std::string& text() const { return text_; }

  void answer(const std::string& text);  ///< as if typed and confirmed
  void confirm();
  void cancel();

 private:
  bool onKey(const KeyEventInfo& e);
  void finish(std::optional<std::string> result);
  void build();
  void layout();
  void refresh();

  Game& game_;
  bool open_ = false;
  std::string message_, text_;
  Callback done_;
  Container* root_ = nullptr;
  Graphics* panel_ = nullptr;
  Container* fieldClip_ = nullptr;
  Text *messageText_ = nullptr, *fieldText_ = nullptr, *caretText_ = nullptr, *okText_ = nullptr,
       *cancelText_ = nullptr;
  int hookId_ = -1;
  double caretClock_ = 0;
};

}  // namespace korv
