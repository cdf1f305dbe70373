// The number and date-time reader's parts that the array reader shares: the scan of one value
// on a tokenizer node, and the value of the runes it took. Internal to toml/parse.
#pragma once

#include <utility>

#include "toml/parse/parser.hpp"
#include "toolkit/tokenize/api.hpp"

namespace toml::read {

/// Accepts a number or date-time on t when one starts at t's position; otherwise false, and t
/// has accepted nothing.
bool scanNumberOrDateTime(lexloom::tokenize::API& t);

/// The value of the runes that scanNumberOrDateTime accepted; false, with p's error set, when
/// it is out of range. Errors are positioned at p's cursor, which stands after the runes.
std::pair<ast::Value*, bool> numberOrDateTimeValue(parser& ps, API& p,
                                                   lexloom::tokenize::RuneView runes);

}  // namespace toml::read
