// Depth-ordered ownership of display objects, and containers.
#include "engine/display/container.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/render/render_queue.h"

namespace korv {

DisplayList::~DisplayList() = default;

// Points the object back at this list and its owning container. A container arriving with
// destroyed objects, its own or deeper, flags the lists above so the next sweep reaches it.
GameObject* DisplayList::adopt(std::unique_ptr<GameObject> obj) {
  obj->parent_ = owner_;
  obj->displayList_ = this;
  if (auto* c = dynamic_cast<Container*>(obj.get());
      c && (c->children().dirty_ || c->children().childDirty_))
    markChildDirty();
  GameObject* raw = obj.get();
  items_.push_back(std::move(obj));
  unsorted_ = true;
  return raw;
}

// This is a linear search that returns null when obj is not in this list. The free hook is not
// called, because the object lives on with the caller.
std::unique_ptr<GameObject> DisplayList::release(GameObject* obj) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() != obj) continue;
    auto out = std::move(items_[i]);
    items_.erase(items_.begin() + i);
    unsorted_ = true;
    out->parent_ = nullptr;
    out->displayList_ = nullptr;
    return out;
  }
  return nullptr;
}

void DisplayList::markDirty() {
  dirty_ = true;
  if (owner_ && owner_->displayList_) owner_->displayList_->markChildDirty();
}

void DisplayList::markChildDirty() {
  // Stops the upward walk once this list is already flagged.
  if (childDirty_) return;
  childDirty_ = true;
  if (owner_ && owner_->displayList_) owner_->displayList_->markChildDirty();
}

void DisplayList::sweep() {
  // Children are swept first, but only inside active containers; an inactive container is freed
  // below along with its contents.
  if (childDirty_) {
    childDirty_ = false;
    for (auto& item : items_)
      if (auto* c = dynamic_cast<Container*>(item.get()); c && c->active) c->children().sweep();
  }
  if (!dirty_) return;
  // Stable, in one pass: the survivors keep their order.
  size_t kept = 0;
  // Stable compaction: for [A, B dead, C], B's hook runs and B is freed, C moves to slot 1, and
  // kept = 2.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i]->active) {
      notifyFree(items_[i].get());
      items_[i].reset();
    } else {
      items_[kept++] = std::move(items_[i]);
    }
  }
  items_.resize(kept);
  dirty_ = false;
  unsorted_ = true;
}

const std::vector<GameObject*>& DisplayList::sorted() {
  // Dead objects are dropped before sorting, so order_ never holds a pointer to a freed object.
  if (dirty_) sweep();
  if (unsorted_) {
    std::vector<size_t> idx(items_.size());
    std::iota(idx.begin(), idx.end(), 0);
    // Indices are sorted, not the owners, so items_ keeps insertion order; with depths [1, 0, 1]
    // the order is second, first, third.
    std::stable_sort(idx.begin(), idx.end(),
                     [&](size_t a, size_t b) { return items_[a]->depth() < items_[b]->depth(); });
    order_.clear();
    for (size_t i : idx) order_.push_back(items_[i].get());
    unsorted_ = false;
  }
  return order_;
}

const std::function<void(GameObject*)>& DisplayList::hook() const {
  // A container's list uses the hook of the list the container lives in.
  if (!freeHook_ && owner_ && owner_->displayList_) return owner_->displayList_->hook();
  // When no list up the owner chain has a hook, the result is the empty hook.
  return freeHook_;
}

void DisplayList::notifyFree(GameObject* obj) {
  auto& fn = hook();
  if (!fn) return;
  // A container's children, and theirs recursively, are reported before the container itself.
  if (auto* c = dynamic_cast<Container*>(obj))
    for (auto& child : c->children().items_) c->children().notifyFree(child.get());
  fn(obj);
}

void DisplayList::clear() {
  for (auto& item : items_) notifyFree(item.get());
  items_.clear();
  order_.clear();
  unsorted_ = true;
  dirty_ = childDirty_ = false;
}

void DisplayList::render(RenderQueue& queue, const Affine& world, float alpha) {
  for (GameObject* obj : sorted()) {
    if (!obj->visible || !obj->active || obj->alpha <= 0) continue;
    // The parent's world transform is applied after the child's local one.
    obj->render(queue, world * obj->localTransform(), alpha);
  }
}

GameObject* Container::add(GameObject* obj) {
  std::unique_ptr<GameObject> owned;
  // Ownership is taken from whichever list holds obj, a container's children or a scene's list; an
  // object held by neither yields null.
  if (obj->parent_)
    owned = obj->parent_->children_.release(obj);
  else if (obj->displayList_)
    owned = obj->displayList_->release(obj);
  if (!owned) return nullptr;
  return children_.adopt(std::move(owned));
}

void Container::render(RenderQueue& queue, const Affine& world, float parentAlpha) {
  if (!clip_) {
    children_.render(queue, world, parentAlpha * alpha);
    return;
  }
  const ClipRect& r = *clip_;
  // The four transformed corners are boxed, so under rotation the clip covers more than the
  // rectangle itself.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (Vec2 corner :
       {Vec2{r.x, r.y}, Vec2{r.x + r.w, r.y}, Vec2{r.x, r.y + r.h}, Vec2{r.x + r.w, r.y + r.h}}) {
    const Vec2 p = world.apply(corner);
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  const int ix = static_cast<int>(std::lround(x0)), iy = static_cast<int>(std::lround(y0));
  // The width comes from the rounded edges: x0 = 2.4 and x1 = 12.6 give ix = 2 and a width of 13 -
  // 2 = 11.
  queue.setClip(ix, iy, static_cast<int>(std::lround(x1)) - ix,
                static_cast<int>(std::lround(y1)) - iy);
  children_.render(queue, world, parentAlpha * alpha);
  queue.clearClip();
}

}  // namespace korv
