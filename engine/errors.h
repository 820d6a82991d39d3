#pragma once

#include "platform/exceptions.h"
#include "platform/fs/file_system.h"

#include <string>

// A file-level failure; its message is the text the user is shown.
class EMOJError : public Exception {
public:
    using Exception::Exception;
};

// A signal asked the program to end while a job could still stop without harm; the job has
// undone what it wrote. Seen only where that signal does not end the program.
class EJobInterrupted : public Exception {
public:
    using Exception::Exception;
};

// The texts the engine raises.
namespace moj_msg {
inline constexpr const char* kCannotOpenSuffix = " をオープンできません";
inline constexpr const char* kCannotCreateTemp = "テンポラリファイルを作成できません";
inline constexpr const char* kSizeMismatch = "読み込んだサイズとファイルのサイズが一致しません";
inline constexpr const char* kOutputIsInput = "出力先のファイルは、変換中の入力元と同じファイルです。";
inline constexpr const char* kCopyBackFailed = "テンポラリファイルのコピーに失敗しました";
inline constexpr const char* kInterrupted = "変換は中断されました";
} // namespace moj_msg

// The file system's calls return errno; the job raises a failure here, as the file system's
// I/O error with the system's message, naming the path given or the file's own path.
// Out of line and cold, so that a check on the per-block path costs one test.
[[noreturn]] void ThrowInOutError(int error, const std::string& path);
[[noreturn]] void ThrowInOutError(int error, const moj::fs::File& file);
inline void Check(int error, const std::string& path)
{
    if (error != 0) [[unlikely]]
        ThrowInOutError(error, path);
}
inline void Check(int error, const moj::fs::File& file)
{
    if (error != 0) [[unlikely]]
        ThrowInOutError(error, file);
}
