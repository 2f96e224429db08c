#pragma once

#include <functional>
#include <string>

namespace tq::test {

// Runs `body` as an ordinary user, for what permissions decide, which do not
// bind the superuser: where this process is root, in a child process that has
// become the user nobody for good (its failures are reported there and fail
// the test here); else right here. `give`, when not empty, is a folder handed
// over to that user first, with everything in it.
void AsOrdinaryUser(const std::function<void()>& body, const std::string& give = "");

} // namespace tq::test
