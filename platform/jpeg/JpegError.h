#pragma once
// The error handling both libjpeg users of this folder install: libjpeg's own
// handler ends the process; ours returns to the caller through a jump.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace platform::jpegerror {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] inline void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

}  // namespace platform::jpegerror
