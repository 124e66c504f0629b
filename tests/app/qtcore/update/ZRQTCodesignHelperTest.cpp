// The installer signer check on signed packages made by the openssl command
// line: the platform's signature verification, the chain read from the
// signature, and the publisher rules (modulus pin, organisation of a
// code-signing leaf of the pinned issuing CA).

#include "support/SigningFixtures.h"
#include "WinCrypt.h"
#include "WinSync.h"
#include "WinTrust.h"
#include "ZRQTCodesignHelper.h"
#include "ZRQTUpdateSettings.h"

#include <QFile>
#include <QSslKey>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mixora::test::SigningFixtures;
using namespace ZRQTCodesignCertificates;

namespace
{

// Each test signs packages with certificates named by the fixtures, which are made with the
// openssl command line, and checks them against the fixtures' roots file as trust anchors.
// TearDown restores the build's trust settings.
class CodesignHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SigningFixtures& fixtures = SigningFixtures::get();
        if (!fixtures.ok)
            GTEST_SKIP() << "openssl fixtures unavailable: " << fixtures.error.toStdString();
        ASSERT_TRUE(mFolder.isValid());
        // "root" is among the trusted roots; "otherRoot" is not, as the untrusted-root result for
        // the "foreign" package shows.
        ZRQTUpdateSettings::setInstallerTrustCaFile(fixtures.rootsFile);
    }
    void TearDown() override { ZRQTUpdateSettings::resetToBuildDefaults(); }

    const SigningFixtures& fixtures() const { return SigningFixtures::get(); }

    // Signs payload with the named signer and embeds the extra certificates, in the given order.
    // The path is returned even when making the package failed; the failure is recorded and the
    // checks that follow fail on the missing file.
    std::string package(const QString& name, const QString& signer, const QStringList& extra,
                        const QByteArray& payload = QByteArrayLiteral("installer payload"))
    {
        const QString path = mFolder.path() + QLatin1Char('/') + name;
        const QString error = fixtures().makePackage(path, payload, signer, extra);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path.toStdString();
    }

    // The identity of the tests' publisher: the modulus of "leaf", the
    // organisation "Tervane Audio" and the pin of the "inter" CA.
    ZRQTCodesignIdentity identity() const
    {
        // The three parts are the pinned RSA modulus, the organisation, and the issuing-CA pin
        // (the public-key hash of "inter").
        return {rsaModulus(fixtures().certificate(QStringLiteral("leaf"))), QStringLiteral("Tervane Audio"),
                publicKeyHash(fixtures().certificate(QStringLiteral("inter")))};
    }

    static LONG Verify(const std::string& path)
    {
        // Each byte becomes one UTF-16 unit, so a non-ASCII path would not come through unchanged.
        const std::u16string wide(path.begin(), path.end());
        WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), wide.c_str(), nullptr, nullptr};
        WINTRUST_DATA data{};
        data.cbStruct = sizeof(data);
        data.dwUIChoice = WTD_UI_NONE;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        // Generic Authenticode verification of a file, with no window and no UI; the result is the
        // raw status code, 0 on success.
        return WinVerifyTrust(nullptr, &action, &data);
    }

    QTemporaryDir mFolder;
};

TEST_F(CodesignHelperTest, PlatformVerificationGivesTheWindowsResult)
{
    // "leaf" with "inter" embedded chains up to "root" in the trusted roots file, so verification
    // succeeds.
    const std::string good = package(QStringLiteral("good.msi"), QStringLiteral("leaf"), {QStringLiteral("inter")});
    EXPECT_EQ(Verify(good), 0);

    const QString unsignedPath = mFolder.path() + QStringLiteral("/unsigned.msi");
    {
        QFile file(unsignedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("just an installer without signature");
    }
    EXPECT_EQ(Verify(unsignedPath.toStdString()), TRUST_E_NOSIGNATURE);
    EXPECT_EQ(Verify(mFolder.path().toStdString() + "/missing.msi"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    // One payload byte changed after signing.
    QByteArray bytes;
    {
        QFile file(QString::fromStdString(good));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    // Flipping bit 0x20 of one byte leaves the signature intact but changes the content's digest,
    // so the check fails on the digest.
    bytes[3] = static_cast<char>(bytes[3] ^ 0x20);
    const QString tampered = mFolder.path() + QStringLiteral("/tampered.msi");
    {
        QFile file(tampered);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(Verify(tampered.toStdString()), TRUST_E_BAD_DIGEST);

    const std::string foreign =
        package(QStringLiteral("foreign.msi"), QStringLiteral("foreign"), {QStringLiteral("otherRoot")});
    // "otherRoot" is not among the trusted roots.
    EXPECT_EQ(Verify(foreign), CERT_E_UNTRUSTEDROOT);

    // A certificate without the code-signing usage does not sign code.
    const std::string server = package(QStringLiteral("server.msi"), QStringLiteral("server"), {});
    // "server" is signed with nothing else embedded; it fails on its usage.
    EXPECT_EQ(Verify(server), CERT_E_WRONG_USAGE);

    GUID otherAction = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // A GUID one bit away from the known action is unknown. The data pointer is null, so the
    // action is checked before any data is read.
    otherAction.Data1 ^= 1;
    EXPECT_EQ(WinVerifyTrust(nullptr, &otherAction, nullptr), TRUST_E_ACTION_UNKNOWN);
}

TEST_F(CodesignHelperTest, UnknownDigestAlgorithmsFailTheCheckAndLeakNothing)
{
    // A package signed with SHA-256 whose signature then names a digest
    // algorithm that OpenSSL does not know (2.16.840.1.101.3.4.2.127): in
    // the list of the content's digests only, so the content cannot be
    // digested, or in the signer's record as well. Under LeakSanitizer the
    // first was the case that lost the verification's copy of the content.
    const std::string good = package(QStringLiteral("digest.msi"), QStringLiteral("leaf"), {QStringLiteral("inter")});
    QByteArray bytes;
    {
        QFile file(QString::fromStdString(good));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    // The two byte strings have the same length and differ only in their last byte, so replacing
    // one with the other keeps every DER length in the file valid.
    const QByteArray sha256 = QByteArray::fromHex("608648016503040201");
    const QByteArray unknown = QByteArray::fromHex("60864801650304027f");
    // sizeof counts the terminating zero, so this is 17, the payload's length. Searching from
    // there skips the payload at the start of the file.
    const int payloadSize = static_cast<int>(sizeof("installer payload") - 1);
    // indexOf gives -1 when nothing is found, so this also asserts that the identifier is present.
    ASSERT_GE(bytes.indexOf(sha256, payloadSize), payloadSize);
    for (const bool signerToo : {false, true})
    {
        SCOPED_TRACE(signerToo ? "content digests and signer" : "content digests");
        QByteArray changed = bytes;
        // The first match after the payload is the list of the content's digests. With signerToo
        // every later match is replaced as well, including the one in the signer's record.
        for (int at = changed.indexOf(sha256, payloadSize); at >= 0; at = changed.indexOf(sha256, at + 1))
        {
            changed.replace(at, unknown.size(), unknown);
            if (!signerToo)
                break;
        }
        const QString path = mFolder.path() + (signerToo ? QStringLiteral("/signer.msi") : QStringLiteral("/set.msi"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(changed);
        }
        // Both forms must end in a digest failure, not a success or another status.
        EXPECT_EQ(Verify(path.toStdString()), TRUST_E_BAD_DIGEST);
    }
}

TEST_F(CodesignHelperTest, MessageFunctionsGiveTheStoredCertificates)
{
    const std::string path = package(QStringLiteral("chain.msi"), QStringLiteral("leaf"),
                                     {QStringLiteral("inter"), QStringLiteral("root")});
    const std::u16string wide(path.begin(), path.end());
    HCRYPTMSG message = nullptr;
    // Opens the file's embedded signed PKCS #7 message; only the message handle is asked for.
    ASSERT_TRUE(CryptQueryObject(CERT_QUERY_OBJECT_FILE, wide.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                 CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, nullptr, &message,
                                 nullptr));
    DWORD count = 0;
    DWORD size = sizeof(count);
    ASSERT_TRUE(CryptMsgGetParam(message, CMSG_CERT_COUNT_PARAM, 0, &count, &size));
    EXPECT_EQ(count, 3u);
    DWORD length = 0;
    // A null buffer asks only for the length of certificate 0.
    ASSERT_TRUE(CryptMsgGetParam(message, CMSG_CERT_PARAM, 0, nullptr, &length));
    EXPECT_GT(length, 100u);
    QByteArray small(10, '\0');
    DWORD smallLength = 10;
    // A buffer too small fails with ERROR_MORE_DATA and still writes the length it needs.
    EXPECT_FALSE(CryptMsgGetParam(message, CMSG_CERT_PARAM, 0, small.data(), &smallLength));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(smallLength, length);
    // Indexes run from 0 to 2 for three certificates, so 3 is invalid.
    EXPECT_FALSE(CryptMsgGetParam(message, CMSG_CERT_PARAM, 3, nullptr, &length));
    EXPECT_EQ(GetLastError(), CRYPT_E_INVALID_INDEX);
    EXPECT_TRUE(CryptMsgClose(message));

    const std::u16string missing = u"/nonexistent/folder/file.msi";
    EXPECT_FALSE(CryptQueryObject(CERT_QUERY_OBJECT_FILE, missing.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                  CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, nullptr, &message,
                                  nullptr));
    // A missing file fails in the query with the file-system error.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(CodesignHelperTest, ChainStartsAtTheSignerAndHoldsEveryCertificateOnce)
{
    ZRQTCodesignHelperWinImp imp(identity());
    const QSslCertificate leaf = fixtures().certificate(QStringLiteral("leaf"));
    const QSslCertificate inter = fixtures().certificate(QStringLiteral("inter"));
    const QSslCertificate root = fixtures().certificate(QStringLiteral("root"));

    // The package stores root before inter, yet the chain comes back ordered by issuance: leaf,
    // inter, root.
    const auto chain = imp.retrieveCertChain(package(QStringLiteral("full.msi"), QStringLiteral("leaf"),
                                                     {QStringLiteral("root"), QStringLiteral("inter")}));
    ASSERT_EQ(chain.size(), 3);
    EXPECT_EQ(chain[0], leaf);
    EXPECT_EQ(chain[1], inter);
    EXPECT_EQ(chain[2], root);

    // An extra certificate outside the chain (such as a time-stamping one)
    // breaks the ordering.
    EXPECT_TRUE(imp.retrieveCertChain(package(QStringLiteral("extra.msi"), QStringLiteral("leaf"),
                                              {QStringLiteral("inter"), QStringLiteral("unrelated")}))
                    .isEmpty());
    // The ordering itself: a leaf that is not in the set, a duplicate.
    EXPECT_TRUE(orderChain(leaf, {inter, root}).isEmpty());
    EXPECT_TRUE(orderChain(leaf, {leaf, inter, inter}).isEmpty());
    // A chain may stop without its root; the order is still leaf first.
    EXPECT_EQ(orderChain(leaf, {inter, leaf}), (QList<QSslCertificate>{leaf, inter}));
}

TEST_F(CodesignHelperTest, PackageChecksOfThePublisher)
{
    struct Case
    {
        const char* name;
        const char* signer;
        QStringList extra;
        bool passes;
    };
    // A package passes by the pinned modulus, or by the organisation of a code-signing leaf issued
    // by the pinned CA. An EC leaf has no RSA modulus (see below), so it can pass only by the
    // second rule.
    const Case cases[] = {
        {"pinned modulus", "leaf", {QStringLiteral("inter")}, true},
        {"organisation of a leaf of the pinned CA", "leafOrgOnly", {QStringLiteral("inter")}, true},
        {"organisation of a leaf of another CA", "leafInter2", {QStringLiteral("inter2")}, false},
        {"other organisation and modulus", "leafOther", {QStringLiteral("inter")}, false},
        {"single trusted self-signed", "self", {}, false},
        {"untrusted root", "foreign", {QStringLiteral("otherRoot")}, false},
        {"extra certificate", "leaf", {QStringLiteral("inter"), QStringLiteral("unrelated")}, false},
        {"EC leaf of the pinned CA", "leafEc", {QStringLiteral("inter")}, true},
    };
    for (const Case& c : cases)
    {
        ZRQTCodesignHelper helper(identity());
        // The case name, with spaces replaced by underscores, becomes the package's file name, so
        // every case gets a file of its own.
        const std::string path = package(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')),
                                         QLatin1String(c.signer), c.extra);
        EXPECT_EQ(helper.matchPkgToHardcode(path), c.passes) << c.name;
    }

    // With the two-value form (no issuing CA pinned) the organisation never
    // counts; the modulus still does.
    ZRQTCodesignHelper modulusOnly(identity().modulus, QStringLiteral("Tervane Audio"));
    // "leafOrgOnly" has the organisation but not the pinned modulus, and with no CA pinned that is
    // not enough.
    EXPECT_FALSE(modulusOnly.matchPkgToHardcode(
        package(QStringLiteral("orgonly.msi"), QStringLiteral("leafOrgOnly"), {QStringLiteral("inter")})));
    EXPECT_TRUE(modulusOnly.matchPkgToHardcode(
        package(QStringLiteral("pinned.msi"), QStringLiteral("leaf"), {QStringLiteral("inter")})));
    // A leaf with the pinned modulus passes whatever its organisation.
    ZRQTCodesignHelper otherPin({rsaModulus(fixtures().certificate(QStringLiteral("leafOther"))),
                                 QStringLiteral("Tervane Audio"), {}});
    // "leafOther" failed in the table against the "leaf" modulus; once its own modulus is pinned
    // it passes.
    EXPECT_TRUE(otherPin.matchPkgToHardcode(
        package(QStringLiteral("other.msi"), QStringLiteral("leafOther"), {QStringLiteral("inter")})));
}

TEST_F(CodesignHelperTest, ModulusOfRsaKeysAndNoneOfOthers)
{
    // 256 bytes is a 2048-bit modulus, with no leading sign byte.
    EXPECT_EQ(rsaModulus(fixtures().certificate(QStringLiteral("leaf"))).size(), 256);
    const QByteArray der = fixtures().certificate(QStringLiteral("leaf3072")).publicKey().toDer();
    // The 3072-bit modulus INTEGER has the long-form length 0x82 0x01 0x81.
    EXPECT_TRUE(der.contains(QByteArray::fromHex("0282018100")));
    // The INTEGER's long-form length 0x01 0x81 is 385 bytes. Dropping its leading zero sign byte
    // leaves 384 bytes, that is 3072 / 8.
    const QByteArray modulus = rsaModulusFromPublicKeyDer(der);
    ASSERT_EQ(modulus.size(), 384);
    // With the zero byte dropped, the first remaining byte has its top bit set.
    EXPECT_NE(static_cast<uint8_t>(modulus[0]) & 0x80, 0);
    // Keys that are not RSA, and null certificates, give an empty modulus instead of failing.
    EXPECT_TRUE(rsaModulus(fixtures().certificate(QStringLiteral("leafEc"))).isEmpty());
    EXPECT_TRUE(rsaModulus(QSslCertificate()).isEmpty());

    // Truncated or altered encodings give nothing.
    for (int size : {0, 1, 10, der.size() / 2, der.size() - 1})
        EXPECT_TRUE(rsaModulusFromPublicKeyDer(der.left(size)).isEmpty()) << size;
    QByteArray otherAlgorithm = der;
    // Setting the last byte of that algorithm identifier to 0x05 names another algorithm, so the
    // parser must return nothing.
    otherAlgorithm[otherAlgorithm.indexOf(QByteArray::fromHex("2a864886f70d010101")) + 8] = 0x05;
    EXPECT_TRUE(rsaModulusFromPublicKeyDer(otherAlgorithm).isEmpty());
    QByteArray longLength = der;
    // Byte 2 is the first byte of the outer length field. 0x7f there declares a length far beyond
    // the data.
    longLength[2] = static_cast<char>(0x7f);
    EXPECT_TRUE(rsaModulusFromPublicKeyDer(longLength).isEmpty());
}

TEST_F(CodesignHelperTest, KeyIdentifiersAndUsage)
{
    const QSslCertificate leaf = fixtures().certificate(QStringLiteral("leaf"));
    const QSslCertificate inter = fixtures().certificate(QStringLiteral("inter"));
    EXPECT_EQ(subjectKeyIdentifier(leaf).size(), 20);
    // The leaf's authority key identifier equals the intermediate's subject key identifier, which
    // ties the leaf to the CA that issued it.
    EXPECT_EQ(authorityKeyIdentifier(leaf), subjectKeyIdentifier(inter));
    EXPECT_TRUE(hasCodeSigningUsage(leaf));
    // Only the leaf has the code-signing usage; the CA and the server certificate do not.
    EXPECT_FALSE(hasCodeSigningUsage(inter));
    EXPECT_FALSE(hasCodeSigningUsage(fixtures().certificate(QStringLiteral("server"))));

    ZRQTCodesignHelperWinImp imp(identity());
    EXPECT_TRUE(imp.sharesPublicKey(0, leaf, leaf));
    EXPECT_FALSE(imp.sharesPublicKey(0, leaf, inter));
    // With an empty second certificate the result depends on the first argument alone: true with
    // 2, false with 1.
    EXPECT_TRUE(imp.sharesPublicKey(2, leaf, QSslCertificate()));
    EXPECT_FALSE(imp.sharesPublicKey(1, leaf, QSslCertificate()));
}

} // namespace
