#include "protect/SecureBytes.h"

#include <gtest/gtest.h>

#include <string>

TEST(SecureErase, ZerosTheWholeBufferAndEmptiesTheString)
{
    std::string s;
    s.reserve(64);
    s = "contraseña de prueba bastante larga para salir del búfer corto";
    const char* buffer = s.data();
    const std::size_t capacity = s.capacity();
    sigilo::protect::SecureErase(s);
    EXPECT_TRUE(s.empty());
    ASSERT_EQ(s.data(), buffer); // erased in place, not reallocated
    for (std::size_t i = 0; i < capacity; ++i)
        ASSERT_EQ(buffer[i], '\0') << i;
}

TEST(SecureErase, RawBytes)
{
    unsigned char bytes[5] = {1, 2, 3, 4, 5};
    sigilo::protect::SecureErase(bytes, sizeof bytes);
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0);
    sigilo::protect::SecureErase(nullptr, 0); // harmless
}
