/*
 * Turns an error number the caller passes in into a short phrase through a single switch; errno
 * itself is never read, so later system calls cannot change the answer.
 */
#include "setup/Sysreason.h"

#include <cerrno>

#include "platform/text.h"

namespace quillo {

std::string SystemReason(int error) {
  switch (error) {
    case 0: return G("原因不明");
    case ENOSPC: return G("磁盘空间不足");
    case EDQUOT: return G("超出磁盘配额");
    case EFBIG: return G("文件超过了系统允许的大小");
    case EACCES:
    case EPERM: return G("没有访问权限");
    case EROFS: return G("只读文件系统");
    case ENOENT: return G("文件或文件夹不存在");
    case ENOTDIR: return G("路径中有一项不是文件夹");
    case EISDIR: return G("同名的文件夹已存在");
    case EEXIST: return G("文件已存在");
    case EIO: return G("输入输出错误");
    case ENAMETOOLONG: return G("文件名太长");
    case ELOOP: return G("路径中的链接太多");
    case EMFILE:
    case ENFILE: return G("打开的文件太多");
    case ENOMEM: return G("内存不足");
    case EBUSY: return G("文件正在使用");
    // Codes without their own wording keep their number, so the cause can still be looked up:
    // EINTR, 4 on Linux, gives 错误号 4.
    default: return G("系统错误（错误号 ") + std::to_string(error) + G("）");
  }
}

}  // namespace quillo
