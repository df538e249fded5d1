// SPDX-License-Identifier: MIT
// A services database of the program's own, laid over /etc/services inside a
// private mount namespace, so that results never depend on the machine's.
#ifndef KRB5_TESTS_PRIVATE_SERVICES_H
#define KRB5_TESTS_PRIVATE_SERVICES_H

#include <string>
#include <string_view>

namespace private_services {

// Enters the namespace. Call from main before any thread starts: a process
// that is not root needs a user namespace, which only a single thread gets.
void enter();

// Empty once the private database is in place, otherwise why it is not.
const std::string &unavailable_reason();

// Replaces the database in place (same file), so the next query sees it.
// False, with errno set, when that fails.
bool write(std::string_view content);

} // namespace private_services

#endif
