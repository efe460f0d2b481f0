#pragma once
// A list shared copy-on-write: copying it shares the elements, the first change through a
// copy copies them. The designer hands its data lists to every table element before each
// paint; shared, a 100,000-row table costs a pointer, not a deep copy, per paint.
// User-interface thread only. A reference taken through a non-const access is valid until
// the list is next copied or changed: write through it before sharing the list again.

#include <initializer_list>
#include <memory>
#include <vector>

template <typename T>
class TCowList {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;
  using size_type = typename std::vector<T>::size_type;

  TCowList() = default;
  TCowList(std::vector<T> items)  // NOLINT: a vector is a list
      : items_(std::make_shared<std::vector<T>>(std::move(items))) {}
  TCowList(std::initializer_list<T> items) : items_(std::make_shared<std::vector<T>>(items)) {}

  const std::vector<T>& items() const { return items_ ? *items_ : none(); }
  operator const std::vector<T>&() const { return items(); }  // NOLINT: read as a vector

  size_type size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const T& operator[](size_type i) const { return items()[i]; }
  T& operator[](size_type i) { return own()[i]; }
  const T& front() const { return items().front(); }
  const T& back() const { return items().back(); }
  T& back() { return own().back(); }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  iterator begin() { return own().begin(); }
  iterator end() { return own().end(); }

  void push_back(const T& item) { own().push_back(item); }
  void push_back(T&& item) { own().push_back(std::move(item)); }
  void reserve(size_type n) { own().reserve(n); }
  void clear() { items_.reset(); }
  void assign(size_type n, const T& item) { own().assign(n, item); }

  // Whether both share their elements (a copy not yet changed).
  bool sharesWith(const TCowList& other) const { return items_ == other.items_; }

  friend bool operator==(const TCowList& a, const TCowList& b) {
    return a.items_ == b.items_ || a.items() == b.items();
  }

 private:
  static const std::vector<T>& none() {
    static const std::vector<T> nothing;
    return nothing;
  }
  std::vector<T>& own() {
    if (!items_) {
      items_ = std::make_shared<std::vector<T>>();
    } else if (items_.use_count() > 1) {
      items_ = std::make_shared<std::vector<T>>(*items_);
    }
    return *items_;
  }

  std::shared_ptr<std::vector<T>> items_;
};
