#pragma once
// Whether a program a book names can run here: a Linux program, or a DOS one that the kernel hands
// to a registered emulator (binfmt_misc).
#include <string>
#include <string_view>

namespace quire::programs {

enum class ProgramFormat : unsigned char { Linux, Dos, Unreadable };

// What the file at path holds: an ELF binary or a script is a Linux program; anything else (an MZ
// executable, a .COM image) is taken for a DOS program.
[[nodiscard]] ProgramFormat programFormat(const std::string& path);

// Whether an enabled binfmt_misc entry in registry takes DOS programs: one matching the "MZ"
// magic, or one for the name's extension (".COM" programs have no magic).
[[nodiscard]] bool dosProgramsRun(std::string_view extension,
                                  const std::string& registry = "/proc/sys/fs/binfmt_misc");

}  // namespace quire::programs
