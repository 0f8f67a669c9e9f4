#pragma once

// The page's view of the values the bridge carries: the TypeScript type of
// each argument and result, derived from the same declarations that decode
// and encode them (Schema<T> and the plain values). app/page_contract.cpp
// prints the command tables with them into the page's checked-in contract,
// so a change to a command's parameters or records is made once, here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/codec.hpp"

namespace zyphor::bridge {

// The named types a contract needs, each declared once, in the order they
// are first met.
class PageTypes {
 public:
  struct Declaration {
    std::string name;
    std::string text;  // the whole declaration, "export interface ..." or "export type ..."
  };

  bool known(std::string_view name) const {
    for (const auto& declaration : declarations_) {
      if (declaration.name == name) return true;
    }
    return false;
  }
  // Reserves the name before its members are described, so a record that
  // refers to itself ends.
  std::size_t reserve(std::string name) {
    declarations_.push_back({std::move(name), {}});
    return declarations_.size() - 1;
  }
  void define(std::size_t slot, std::string text) { declarations_[slot].text = std::move(text); }
  const std::vector<Declaration>& declarations() const { return declarations_; }

 private:
  std::vector<Declaration> declarations_;
};

// The TypeScript text of a value of type T, declaring what it names.
using DescribeFn = std::string (*)(PageTypes&);

template <class T>
struct PageType;

template <class T>
std::string page_type(PageTypes& types) {
  return PageType<std::remove_cvref_t<T>>::describe(types);
}

template <>
struct PageType<std::string> {
  static std::string describe(PageTypes&) { return "string"; }
};

template <>
struct PageType<bool> {
  static std::string describe(PageTypes&) { return "boolean"; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct PageType<T> {
  static std::string describe(PageTypes&) { return "number"; }
};

// JSON the native side passes on or keeps without reading it: a service's
// answer, the checklist's marks. The page reads such values as untrusted.
template <>
struct PageType<Json> {
  static std::string describe(PageTypes&) { return "JsonValue"; }
};
template <>
struct PageType<OrderedJson> {
  static std::string describe(PageTypes&) { return "JsonValue"; }
};

template <>
struct PageType<Unit> {
  static std::string describe(PageTypes&) { return "null"; }
};

template <class T>
struct PageType<std::optional<T>> {
  static std::string describe(PageTypes& types) { return page_type<T>(types) + " | null"; }
};

template <class T>
struct PageType<std::vector<T>> {
  static std::string describe(PageTypes& types) {
    const std::string item = page_type<T>(types);
    return item.find(' ') == std::string::npos ? item + "[]" : "(" + item + ")[]";
  }
};

template <class... T>
struct PageType<std::variant<T...>> {
  static std::string describe(PageTypes& types) {
    std::string out;
    ((out += (out.empty() ? "" : " | ") + page_type<T>(types)), ...);
    return out;
  }
};

// A record: an interface of its own, named as its Schema names it.
template <HasSchema T>
struct PageType<T> {
  static std::string describe(PageTypes& types) {
    const std::string name(Schema<T>::name);
    if (types.known(name)) return name;
    const std::size_t slot = types.reserve(name);
    std::string text = "export interface " + name + " {\n";
    std::apply(
        [&](const auto&... fields) {
          ((text += "  " + std::string(fields.key) + (fields.required ? ": " : "?: ") +
                    page_type<decltype(std::declval<T&>().*(fields.member))>(types) + "\n"),
           ...);
        },
        Schema<T>::fields);
    types.define(slot, text + "}\n");
    return name;
  }
};

}  // namespace zyphor::bridge
