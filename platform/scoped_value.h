// Sets a variable for the length of a scope and gives it back its former value when the scope
// ends, however it ends. A flag that says "a run is on" must not outlive a run that an exception
// cut short: the guard at the handler stops the exception, and a flag left set would make every
// later run take itself for a second one.
#ifndef KESTRELON_PLATFORM_SCOPED_VALUE_H
#define KESTRELON_PLATFORM_SCOPED_VALUE_H

#include <utility>

namespace kestrelon {

template <typename T>
class [[nodiscard]] ScopedValue {
 public:
  ScopedValue(T& target, T value)
      : target_(target), saved_(std::exchange(target, std::move(value))) {}
  ~ScopedValue() { target_ = std::move(saved_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& target_;
  T saved_;
};

}  // namespace kestrelon

#endif
