// ZQ7IUS: copying the users of another of the maker's programs that share
// the data root (each program's users table is its name + ".DBF" there).
#pragma once

#include <string>
#include <vector>

// In the fixed order, every program other than the running one whose users
// table is in the data root.
std::vector<std::string> ListImportablePrograms();
// Copies the users of Program whose letter this program's table lacks (the
// defaults, then every field of the same name but the toolbar icons); users
// already here stay as they are. When the copy fails and the table is left
// empty it receives the default supervisor, and the failure is raised. The
// number of users copied.
int ImportUsers(const std::string& Program);
