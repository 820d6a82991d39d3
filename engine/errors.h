#pragma once

#include "platform/exceptions.h"

// A file-level failure; its message is the text the user is shown.
class EMOJError : public Exception {
public:
    using Exception::Exception;
};

// The texts the engine raises.
namespace moj_msg {
inline constexpr const char* kCannotOpenSuffix = " をオープンできません";
inline constexpr const char* kCannotCreateTemp = "テンポラリファイルを作成できません";
inline constexpr const char* kSizeMismatch = "読み込んだサイズとファイルのサイズが一致しません";
inline constexpr const char* kCopyBackFailed = "テンポラリファイルのコピーに失敗しました";
} // namespace moj_msg
