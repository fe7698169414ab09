// SPDX-License-Identifier: MIT
message broken { u32 a = 1; u8 b = 1; }
