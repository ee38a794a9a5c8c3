// Names between the program (UTF-8) and Windows' wide-character calls
// (UTF-16), for the Windows program's files.
#pragma once

// The UTF-16 form of a UTF-8 name, to free with std::free; null for bytes
// that are not UTF-8.
wchar_t* sys_windows_wide(const char* utf8);
// The UTF-8 form of a UTF-16 name, to free with std::free; null when it
// holds a lone surrogate.
char* sys_windows_utf8(const wchar_t* wide);
