// A generic object pool: create / get / release / destroy callbacks, an optional check that an item
// is not released twice, a default capacity and a maximum number of items kept while released.
#pragma once

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace platform {

template <class T>
class ObjectPool {
 public:
  ObjectPool(std::function<T()> create, std::function<void(T&)> onGet = {}, std::function<void(T&)> onRelease = {},
             std::function<void(T&)> onDestroy = {}, bool collectionCheck = true, int defaultCapacity = 10,
             int maxSize = 10000)
      : create_(std::move(create)),
        on_get_(std::move(onGet)),
        on_release_(std::move(onRelease)),
        on_destroy_(std::move(onDestroy)),
        collection_check_(collectionCheck),
        max_size_(std::max(1, maxSize)) {
    if (maxSize <= 0) throw std::invalid_argument("ObjectPool: maxSize must be greater than 0");
    free_.reserve(static_cast<size_t>(std::max(0, defaultCapacity)));
  }
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  T Get() {
    T item;
    if (free_.empty()) {
      item = create_();
      ++count_all_;
      // Room for every item made to come back, so that a release never allocates.
      const size_t room = static_cast<size_t>(std::min(count_all_, max_size_));
      if (free_.capacity() < room) free_.reserve(std::max(room, 2 * free_.capacity()));
    } else {
      item = std::move(free_.back());
      free_.pop_back();
    }
    if (on_get_) on_get_(item);
    return item;
  }

  // Returns the item; past the maximum size it is destroyed instead of kept.
  void Release(T item) {
    if (collection_check_ && std::find(free_.begin(), free_.end(), item) != free_.end())
      throw std::logic_error("ObjectPool: an item was released twice");
    if (on_release_) on_release_(item);
    if (static_cast<int>(free_.size()) < max_size_) {
      free_.push_back(std::move(item));
    } else {
      --count_all_;
      if (on_destroy_) on_destroy_(item);
    }
  }

  // Destroys every released item; handed-out items are forgotten.
  void Clear() {
    for (auto& item : free_)
      if (on_destroy_) on_destroy_(item);
    free_.clear();
    count_all_ = 0;
  }

  int CountAll() const { return count_all_; }
  int CountInactive() const { return static_cast<int>(free_.size()); }
  int CountActive() const { return count_all_ - CountInactive(); }

 private:
  std::function<T()> create_;
  std::function<void(T&)> on_get_, on_release_, on_destroy_;
  bool collection_check_;
  int max_size_;
  std::vector<T> free_;
  int count_all_ = 0;
};

}  // namespace platform
