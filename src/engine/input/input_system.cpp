// Routes plain input events: key hooks first, then keyboard, pointer and gamepads.
#include "engine/input/input_system.h"

namespace korv {

int InputSystem::addKeyHook(KeyHook hook) {
  int id = ++lastHookId_;
  keyHooks_.push_back({id, std::make_shared<KeyHook>(std::move(hook))});
  return id;
}

void InputSystem::removeKeyHook(int id) {
  std::erase_if(keyHooks_, [id](const Hook& h) { return h.id == id; });
}

void InputSystem::handle(const InputEvent& e) {
  using T = InputEvent::Type;
  switch (e.type) {
    case T::Key: {
      // Copy the list: a hook may add or remove hooks (a console closing itself, say).
      auto hooks = keyHooks_;
      for (auto& h : hooks)
        if ((*h.fn)(e.key)) return;
      if (e.key.isText())
        text.emit(e.key);
      else
        keyboard.handle(e.key);
      return;
    }
    case T::PointerMove:
      pointer.move(e.pointer);
      return;
    case T::PointerDown:
      pointer.down(e.pointer);
      return;
    case T::PointerUp:
      pointer.up(e.pointer, e.outside);
      return;
    case T::FocusLost:
      focusLost_ = true;
      keyboard.resetAll();
      pointer.cancel();
      return;
    default:
      gamepads.handle(e);
      return;
  }
}

}  // namespace korv
