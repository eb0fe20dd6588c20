// The layout of an object value, in one place: {"class": "^Name",
// "properties": {"$x": ..., ...}}. An object is a plain array value (copying
// it copies the object); make_object builds it with the class first and the
// properties last, so the readers below find both without a search by key.
// Anything else that reaches them (an object a script assembled by hand, a
// value that is no object) is read through ordinary lookups, so the rules for
// methods never depend on where the two parts lie.
#pragma once

#include "value/mixed.h"

namespace qv {

inline constexpr char kObjectClassKey[] = "class";
inline constexpr char kObjectPropertiesKey[] = "properties";

// An object of the class (its "^Name") with these properties.
inline Mixed make_object(Mixed class_name, Mixed properties) {
  Mixed object;
  object.set(kObjectClassKey, std::move(class_name));
  object.set(kObjectPropertiesKey, std::move(properties));
  return object;
}

// Read access to an object's two parts.
class ObjectView {
 public:
  explicit ObjectView(const Mixed& object) : object_(object) {
    if (!object.is_array()) return;
    class_ = object.first_if_key(kObjectClassKey);
    properties_ = object.last_if_key(kObjectPropertiesKey);
  }
  // The class name where make_object puts it, or nullptr: the caller then
  // reads it with a lookup (and its own report when there is none).
  const Mixed* class_in_place() const { return class_; }
  // The properties array (a lookup when not in place; throws as get() does).
  const Mixed& properties() const { return properties_ ? *properties_ : object_.get(kObjectPropertiesKey); }

 private:
  const Mixed& object_;
  const Mixed* class_ = nullptr;
  const Mixed* properties_ = nullptr;
};

// Write access to an object's properties.
class ObjectEditor {
 public:
  explicit ObjectEditor(Mixed& object) : object_(object) {}
  // The properties array where make_object puts it, made changeable in
  // place (the object's own array is made its own first), or nullptr when
  // they are not there.
  Mixed* properties_in_place() {
    if (!object_.is_array() || !object_.last_if_key(kObjectPropertiesKey)) return nullptr;
    return object_.last_value_mut();
  }
  // Replaces the properties array, wherever it was; it ends up last.
  void replace_properties(Mixed properties) {
    object_.erase(kObjectPropertiesKey);
    object_.set(kObjectPropertiesKey, std::move(properties));
  }

 private:
  Mixed& object_;
};

}  // namespace qv
