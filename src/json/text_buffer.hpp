// The growable byte buffer the compact writers append to.  It does the job of
// std::string without its per-call bookkeeping, so that the many short
// pieces of a JSON text (quotes, separators, keys) cost a few stores each.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace vhc::json {

class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer() { std::free(data_); }

  // Room for n more bytes; returns where they go.  commit(n) after writing.
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_ + size_;
  }
  void commit(std::size_t n) { size_ += n; }

  void push_back(char c) {
    *room(1) = c;
    ++size_;
  }
  void append(const char* p, std::size_t n) {
    if (n) std::memcpy(room(n), p, n);
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(const char* begin, const char* end) { append(begin, static_cast<std::size_t>(end - begin)); }
  void append(std::size_t n, char c) {
    std::memset(room(n), c, n);
    size_ += n;
  }
  TextBuffer& operator+=(std::string_view s) {
    append(s);
    return *this;
  }

  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void clear() { size_ = 0; }
  // Gives the memory back.
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void grow(std::size_t n) {
    std::size_t want = capacity_ ? capacity_ * 2 : 256;
    while (want - size_ < n) want *= 2;
    void* p = std::realloc(data_, want);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = want;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vhc::json
