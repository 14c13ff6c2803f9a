// The int21 dispatcher and what the DOS service files share: error codes and the checks that
// DOS makes at each call.
#pragma once
#include <cstdint>

#include "platform/pc.h"

// DOS error codes returned in AX with the carry flag.
constexpr uint16_t DOS_ERROR_BAD_FUNCTION = 1;
constexpr uint16_t DOS_ERROR_FILE_NOT_FOUND = 2;
constexpr uint16_t DOS_ERROR_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_ERROR_TOO_MANY_FILES = 4;
constexpr uint16_t DOS_ERROR_ACCESS_DENIED = 5;
constexpr uint16_t DOS_ERROR_BAD_HANDLE = 6;
constexpr uint16_t DOS_ERROR_NO_MEMORY = 8;
constexpr uint16_t DOS_ERROR_BAD_BLOCK = 9;
constexpr uint16_t DOS_ERROR_BAD_ACCESS_CODE = 12;
constexpr uint16_t DOS_ERROR_BAD_DRIVE = 15;
constexpr uint16_t DOS_ERROR_NO_MORE_FILES = 18;

inline void dos_fail(Regs& r, uint16_t error)
{
    r.ax = error;
    r.carry = true;
}

inline void dos_succeed(Regs& r, uint16_t ax)
{
    r.ax = ax;
    r.carry = false;
}
