// FieldText: the bytes of a character field and the text a person sees (UTF-8).
//
// Tables carry bytes in no declared code page: files written here hold UTF-8, files copied
// from older Windows programs hold Windows-1252. A field's bytes that are valid UTF-8 are shown
// as they are; anything else is read as Windows-1252 (the five bytes that code page leaves
// undefined stand for the control characters of the same number). Writing an edited text back
// keeps the field's code page, so what a user sees returns to the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

bool IsValidUtf8(std::string_view bytes);

// The text a person sees for a field's bytes.
std::string DecodeFieldText(std::string_view bytes);

// The bytes to store for `text` (UTF-8) in a field that held `original`: Windows-1252 when the
// original was not valid UTF-8 and every character of `text` has a Windows-1252 byte, UTF-8
// otherwise. EncodeFieldText(DecodeFieldText(b), b) == b for every b.
std::string EncodeFieldText(std::string_view text, std::string_view original);

// The longest start of `text` (UTF-8) that is at most `maxBytes` long and does not split a
// character.
std::string_view FitBytes(std::string_view text, std::size_t maxBytes);

}  // namespace platform
