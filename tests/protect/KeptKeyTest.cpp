#include "protect/KeptKey.h"

#include "protect/Age.h"
#include "protect/AgeError.h"

#include <gtest/gtest.h>

#include <string>

using namespace sigilo::protect;

namespace {

Problem ProblemOpening(const std::string& file, const char* passphrase)
{
    try {
        (void)KeptKey::Open(file, passphrase);
    } catch (const AgeError& e) {
        return e.Which();
    }
    ADD_FAILURE() << "opened";
    return Problem::NotAge;
}

} // namespace

TEST(KeptKey, WritesFilesThatOnlyThePassphraseOpens)
{
    for (const bool armor : {false, true}) {
        const KeptKey key = KeptKey::Derive("cigüeña", kMinWorkFactor);
        ASSERT_FALSE(key.Empty());
        const std::string a = key.Seal("texto sin guardar\r\n", armor);
        const std::string b = key.Seal("texto sin guardar\r\n", armor);
        EXPECT_NE(a, b); // a new payload each time
        EXPECT_EQ(IsArmored(a), armor);
        EXPECT_EQ(ProtectionOf(a), Protection::Passphrase);
        EXPECT_EQ(UnprotectBytes(a, "cigüeña").View(), "texto sin guardar\r\n");
        EXPECT_EQ(UnprotectBytes(b, "cigüeña").View(), "texto sin guardar\r\n");
        EXPECT_EQ(ProblemOpening(a, "ciguena"), Problem::WrongPassphrase);
    }
}

TEST(KeptKey, OpensAFileAndKeepsItsKey)
{
    const std::string file = ProtectBytes("línea 1\nlínea 2", "ñandú", true, kMinWorkFactor);
    KeptKey::Opened opened = KeptKey::Open(file, "ñandú");
    EXPECT_EQ(opened.plain.View(), "línea 1\nlínea 2");
    const std::string again = opened.key.Seal("cambiado", false);
    EXPECT_EQ(UnprotectBytes(again, "ñandú").View(), "cambiado");
    EXPECT_EQ(KeptKey::Open(again, "ñandú").plain.View(), "cambiado");

    opened.key.Clear();
    EXPECT_TRUE(opened.key.Empty());
    EXPECT_THROW((void)opened.key.Seal("x", false), std::logic_error);
}

TEST(KeptKey, RefusesWhatItCannotOpen)
{
    const std::string file = ProtectBytes("x", "clave", false, kMinWorkFactor);
    EXPECT_EQ(ProblemOpening(file, "otra"), Problem::WrongPassphrase);
    EXPECT_EQ(ProblemOpening("texto", "clave"), Problem::NotAge);
    std::string altered = file;
    altered.back() ^= 1;
    EXPECT_EQ(ProblemOpening(altered, "clave"), Problem::Damaged);
}
