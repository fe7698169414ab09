// SPDX-License-Identifier: MIT
// A recursive message in host order.
message node [host] { i32 value = 1; node children[] = 2; }
