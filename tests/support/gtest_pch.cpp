// SPDX-License-Identifier: MIT
// The one source of tlv_gtest_pch, the target that precompiles GoogleTest's
// header for the test programs (tests/CMakeLists.txt).
