// Result<T>: a value or the exact error text that explains why there is none.
// Errors cross module boundaries as values, never as exceptions.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace support {

// Wraps an error so that Result's constructor can tell it from a value of the same type.
template <typename E = std::string>
struct Error {
  E value;
};

inline Error<std::string> error(std::string text) {
  return {std::move(text)};
}

template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <typename F>
  requires std::is_constructible_v<E, F&&> Result(Error<F> err)
      : data_(std::in_place_index<1>, E(std::move(err.value))) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& { return std::get<1>(data_); }
  E&& error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, E> data_;
};

// Result<void>: success or an error.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename F>
  requires std::is_constructible_v<E, F&&> Result(Error<F> err)
      : error_(E(std::move(err.value))), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace support
