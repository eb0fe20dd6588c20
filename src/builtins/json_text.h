// The JSON text of a value, as call_restapi sends an array body.
#pragma once

#include <string>

#include "value/mixed.h"

namespace qv {

// A string becomes a quoted JSON string, a number its text, a boolean true or
// false, and an array an object whose keys are the array's keys in order
// (numeric keys are quoted like any other, so every array is an object).
// Numbers without a JSON form (infinities, NaN) become null, so the result
// is always valid JSON.
std::string to_json_text(const Mixed& value);

}  // namespace qv
