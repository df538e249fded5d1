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

// The name-service backend in front of it (tests/backend.sh): "files",
// unless the test runs under another.
std::string backend();

// Replaces the database in place (same file), and makes the backend see it
// (builds db's database again, empties nscd's cache), so the next query
// answers from it. False, with errno set, when that fails.
bool write(std::string_view content);

// Replaces the file alone: what a backend other than files answers then is
// its own copy.
bool edit(std::string_view content);

// Makes the backend see the file as it is now.
bool refresh();

} // namespace private_services

#endif
