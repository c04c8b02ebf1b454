#pragma once
// Python source that rebuilds secure storage files independently of the engine: the built-in salt
// table (SplitMix64 from its start value, each output least significant byte first), the digest
// (hashlib.md5 over the payload and the salt slice), and the SecureStorage wire form (fields 1 seed
// varint, 2 digest bytes, 3 payload bytes).

#include <string>

namespace kr::test {

[[nodiscard]] inline std::string secureStoragePython() {
    return R"(
import hashlib, struct
MASK = (1 << 64) - 1
def builtin_table():
    out = bytearray()
    state = 0x6b725f73746f7265
    for _ in range(16384 // 8):
        state = (state + 0x9e3779b97f4a7c15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xbf58476d1ce4e5b9) & MASK
        z = ((z ^ (z >> 27)) * 0x94d049bb133111eb) & MASK
        z ^= z >> 31
        out += struct.pack('<Q', z)
    return bytes(out)
TABLE = builtin_table()
SALT_LENGTH = 256
MODULUS = 16384 - 256 + 1
def digest(payload, seed, table=TABLE):
    offset = (seed & 0xffffffff) % MODULUS
    return hashlib.md5(payload + table[offset:offset + SALT_LENGTH]).digest()
def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7f
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)
def secure_file(seed, payload, digest_bytes=None):
    d = digest(payload, seed) if digest_bytes is None else digest_bytes
    return (b'\x08' + varint(seed) + b'\x12' + varint(len(d)) + d +
            b'\x1a' + varint(len(payload)) + payload)
def read_varint(data, at):
    n = shift = 0
    while True:
        byte = data[at]
        at += 1
        n |= (byte & 0x7f) << shift
        shift += 7
        if byte < 0x80:
            return n, at
def parse_secure(data):
    fields = {}
    at = 0
    while at < len(data):
        tag, at = read_varint(data, at)
        if tag & 7 == 0:
            fields[tag >> 3], at = read_varint(data, at)
        else:
            length, at = read_varint(data, at)
            fields[tag >> 3] = data[at:at + length]
            at += length
    return fields[1], fields[2], fields[3]
)";
}

}  // namespace kr::test
