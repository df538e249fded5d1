// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The services database of the program's own that tests/with_services.sh
// lays over /etc/services, so that results never depend on the machine's.
#ifndef KRB5_TESTS_PRIVATE_SERVICES_H
#define KRB5_TESTS_PRIVATE_SERVICES_H

#include <string>
#include <string_view>

namespace private_services {

// Empty when the private database is in place, otherwise why it is not and
// what to do.
std::string unavailable_reason();

// Whether this build leaves out the tests that need it: configured with
// -DKRB5_TEST_PRIVATE_DATABASE=OFF, where no namespace can be made.
bool left_out();

// Replaces the database in place (same file), so the next query sees it.
// False, with errno set, when that fails.
bool write(std::string_view content);

} // namespace private_services

#endif
