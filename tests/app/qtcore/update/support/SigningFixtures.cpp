/*
 * Generates the update tests' certificate set with the openssl command line and exposes it through
 * SigningFixtures. Maker drives openssl with one configuration file whose sections choose each
 * certificate's extensions, and MakeFiles runs every generation step and writes the roots file.
 * Make places the set either in a daily shared folder, guarded by a file lock and a rename, or in
 * a temporary folder kept for the process. get() caches that result, and makePackage signs a
 * payload with openssl cms and appends the signature, its length and a tag. Every openssl call
 * goes through RunProgram.
 */
#include "SigningFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mixora::test
{

namespace
{

const char* const kConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[codesign]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[server]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[plain]
basicConstraints = CA:false
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
)";

// "ec" becomes a P-256 key set through -pkeyopt; any other value, such as "rsa:2048" or
// "rsa:3072", goes to -newkey unchanged.
QStringList KeyArguments(const QString& type)
{
    if (type == QLatin1String("ec"))
        return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:P-256")};
    return {QStringLiteral("-newkey"), type};
}

// Each method returns an empty string on success or RunProgram's error text.
struct Maker
{
    QString folder;
    QString config;
    // Incremented before each use, so the first certificate gets 4097, the next 4098, and so on;
    // every certificate of one Maker has its own serial.
    int serial = 4096;

    // For example, path("leaf", ".pem") gives folder + "/leaf.pem".
    QString path(const QString& name, const char* extension) const
    {
        return folder + QLatin1Char('/') + name + QLatin1String(extension);
    }

    // A self-signed certificate with the config section's extensions.
    QString selfSigned(const QString& name, const QString& subject, const QString& section,
                       const QString& keyType = QStringLiteral("rsa:2048"))
    {
        // One req -x509 call creates the unencrypted key and the self-signed certificate together,
        // valid for three days, with the extensions of the named section.
        QStringList arguments{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new")};
        arguments << KeyArguments(keyType)
                  << QStringList{QStringLiteral("-nodes"),     QStringLiteral("-keyout"),     path(name, ".key"),
                                 QStringLiteral("-out"),       path(name, ".pem"),            QStringLiteral("-subj"),
                                 subject,                      QStringLiteral("-days"),       QStringLiteral("3"),
                                 QStringLiteral("-config"),    config,                        QStringLiteral("-extensions"),
                                 section,                      QStringLiteral("-set_serial"), QString::number(++serial)};
        return RunProgram(QStringLiteral("openssl"), arguments);
    }

    // A certificate issued by the named CA.
    QString issued(const QString& name, const QString& subject, const QString& section, const QString& issuer,
                   const QString& keyType = QStringLiteral("rsa:2048"))
    {
        // Two steps: req makes the key and a signing request, then x509 -req signs it with the
        // issuer's .pem and .key. Those files must already exist, so each issuer has to be made
        // earlier.
        QStringList request{QStringLiteral("req"), QStringLiteral("-new")};
        request << KeyArguments(keyType)
                << QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"), path(name, ".key"),
                               QStringLiteral("-out"),   path(name, ".csr"),        QStringLiteral("-subj"),
                               subject,                  QStringLiteral("-config"), config};
        QString error = RunProgram(QStringLiteral("openssl"), request);
        if (!error.isEmpty())
            return error;
        // -extfile points at the same config so that -extensions can pick the section for the
        // issued certificate.
        return RunProgram(QStringLiteral("openssl"),
                          {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path(name, ".csr"),
                           QStringLiteral("-CA"), path(issuer, ".pem"), QStringLiteral("-CAkey"), path(issuer, ".key"),
                           QStringLiteral("-set_serial"), QString::number(++serial), QStringLiteral("-days"),
                           QStringLiteral("3"), QStringLiteral("-extfile"), config, QStringLiteral("-extensions"),
                           section, QStringLiteral("-out"), path(name, ".pem")});
    }
};

// Gives an empty array when the file cannot be opened, so a missing certificate contributes
// nothing to a concatenation.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when every byte was written; a short write counts as failure.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Makes every file in the folder; empty on success, else the error.
QString MakeFiles(const QString& folder)
{
    // The config is written beside the certificates, and every openssl call refers to it by this
    // path.
    Maker maker{folder, folder + QStringLiteral("/openssl.cnf")};
    if (!WriteAll(maker.config, kConfig))
        return QStringLiteral("cannot write the openssl configuration");
    const QString codesign = QStringLiteral("codesign");
    const QString ca = QStringLiteral("ca");
    // A braced initializer list is evaluated left to right. This puts root before inter and
    // inter2, inter before its leaves, and otherRoot before foreign. Every step runs even after an
    // earlier one failed.
    const QString steps[] = {
        maker.selfSigned(QStringLiteral("root"), QStringLiteral("/O=Test Root Org/CN=Test Root CA"), ca),
        maker.issued(QStringLiteral("inter"), QStringLiteral("/O=Test Root Org/CN=Test Code Signing CA"), ca,
                     QStringLiteral("root")),
        maker.issued(QStringLiteral("inter2"), QStringLiteral("/O=Test Root Org/CN=Test Other CA"), ca,
                     QStringLiteral("root")),
        maker.issued(QStringLiteral("leaf"), QStringLiteral("/O=Tervane Audio/CN=Tervane Audio Code Signing"),
                     codesign, QStringLiteral("inter")),
        maker.issued(QStringLiteral("leaf3072"), QStringLiteral("/O=Tervane Audio/CN=Big Key"), codesign,
                     QStringLiteral("inter"), QStringLiteral("rsa:3072")),
        maker.issued(QStringLiteral("leafEc"), QStringLiteral("/O=Tervane Audio/CN=EC Key"), codesign,
                     QStringLiteral("inter"), QStringLiteral("ec")),
        maker.issued(QStringLiteral("leafOther"), QStringLiteral("/O=Someone Else/CN=Other Publisher"), codesign,
                     QStringLiteral("inter")),
        maker.issued(QStringLiteral("leafOrgOnly"), QStringLiteral("/O=Tervane Audio/CN=Second Key"), codesign,
                     QStringLiteral("inter")),
        maker.issued(QStringLiteral("leafInter2"), QStringLiteral("/O=Tervane Audio/CN=Other CA Key"), codesign,
                     QStringLiteral("inter2")),
        maker.selfSigned(QStringLiteral("self"), QStringLiteral("/O=Tervane Audio/CN=Self Signed"), codesign),
        maker.selfSigned(QStringLiteral("otherRoot"), QStringLiteral("/O=Untrusted/CN=Untrusted Root"), ca),
        maker.issued(QStringLiteral("foreign"), QStringLiteral("/O=Tervane Audio/CN=Foreign"), codesign,
                     QStringLiteral("otherRoot")),
        maker.selfSigned(QStringLiteral("unrelated"), QStringLiteral("/O=Time Stamps/CN=Unrelated"),
                         QStringLiteral("plain")),
        maker.issued(QStringLiteral("server"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("server"),
                     QStringLiteral("root")),
    };
    // Reports the first failure in step order.
    for (const QString& step : steps)
    {
        if (!step.isEmpty())
            return step;
    }
    // The trusted roots file is the root certificate followed by the self-signed code-signing
    // certificate, as concatenated PEM.
    if (!WriteAll(folder + QStringLiteral("/roots.pem"), ReadAll(maker.path(QStringLiteral("root"), ".pem")) +
                                                             ReadAll(maker.path(QStringLiteral("self"), ".pem"))))
        return QStringLiteral("cannot write the roots file");
    return {};
}

#ifdef MIXORA_SIGNING_FIXTURES_DIR
// Holds an exclusive lock on a file for its lifetime (none when the file
// cannot be opened: then every process makes a set of its own, as the
// rename below still keeps them apart).
class FolderLock
{
public:
    // Opens or creates the lock file and blocks until it holds an exclusive flock, which is
    // released when the destructor closes the descriptor. O_CLOEXEC keeps the descriptor out of
    // child processes such as openssl.
    explicit FolderLock(const QString& path)
        : mFd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (mFd < 0)
            return;
        // Retries only when a signal interrupted the wait; any other error leaves this process
        // unlocked, and it goes on.
        while (::flock(mFd, LOCK_EX) != 0 && errno == EINTR)
        {
        }
    }
    ~FolderLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    // Negative when the open failed; nothing is locked or closed then.
    int mFd;
};

// The files of today (UTC) in the shared folder, made by the first test
// process that asks: the others wait on the folder's lock until it is done
// (making a set costs many key generations, and test processes start side
// by side), then use it. The set is made in a folder of its own beside the
// shared one and renamed into place, so a process sees a complete set or
// none. Sets older than yesterday's are removed. Certificates are valid for
// three days, so a set of today stays valid for any run. Empty when the set
// could not be made.
QString SharedFolder(const QString& sharedRoot, QString& error)
{
    // Taking the date in UTC lets every process name today's folder the same way, whatever its
    // local time zone.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    QDir root(sharedRoot);
    if (!root.mkpath(QStringLiteral(".")))
    {
        error = QStringLiteral("cannot make ") + sharedRoot;
        return {};
    }
    // The cleanup, the existence check and the making all run under this lock until the function
    // returns.
    const FolderLock lock(root.filePath(QStringLiteral("making.lock")));
    // yyyyMMdd names compare as strings in the same order as their dates, so name < yesterday
    // picks only sets older than yesterday's; yesterday's and today's are kept.
    const QString yesterday = today.addDays(-1).toString(QStringLiteral("yyyyMMdd"));
    const QRegularExpression dated(QStringLiteral("^[0-9]{8}$"));
    // Only eight-digit folder names are touched, so making-XXXXXX folders and other entries stay.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (dated.match(name).hasMatch() && name < yesterday)
            QDir(root.filePath(name)).removeRecursively();
    const QString folder = root.filePath(today.toString(QStringLiteral("yyyyMMdd")));
    // Another process has already finished today's set; it can only have appeared by the rename
    // below, so it is complete.
    if (QFileInfo::exists(folder))
        return folder;
    // Made inside the shared root, on the same file system as the target, so it can be renamed; if
    // anything fails before the rename, it is removed on return.
    QTemporaryDir making(root.filePath(QStringLiteral("making-XXXXXX")));
    if (!making.isValid())
    {
        error = QStringLiteral("no temporary folder in ") + sharedRoot;
        return {};
    }
    error = MakeFiles(making.path());
    if (!error.isEmpty())
        return {};
    // After a successful rename the temporary folder is the dated one, so auto-removal is turned
    // off; after a failed rename the copy is removed as usual.
    if (QDir().rename(making.path(), folder))
        making.setAutoRemove(false);
    // Another process that renamed its set first has left it in place.
    if (!QFileInfo::exists(folder))
    {
        error = QStringLiteral("cannot move the certificates to ") + folder;
        return {};
    }
    return folder;
}
#endif

// Fills the folder and error from either branch, then sets the fixed file paths; ok becomes true
// only after all generation succeeded.
SigningFixtures Make()
{
    SigningFixtures fixtures;
#ifdef MIXORA_SIGNING_FIXTURES_DIR
    fixtures.folder = SharedFolder(QStringLiteral(MIXORA_SIGNING_FIXTURES_DIR), fixtures.error);
    if (fixtures.folder.isEmpty())
        return fixtures;
#else
    // Without the shared folder, the set lives in a static temporary folder that stays until
    // process exit; get() calls Make once, so the files are made once per process.
    static QTemporaryDir directory;
    if (!directory.isValid())
    {
        fixtures.error = QStringLiteral("no temporary folder");
        return fixtures;
    }
    fixtures.folder = directory.path();
    fixtures.error = MakeFiles(fixtures.folder);
    if (!fixtures.error.isEmpty())
        return fixtures;
#endif
    // tlsCaFile is the root because MakeFiles issues the server certificate from "root".
    fixtures.rootsFile = fixtures.folder + QStringLiteral("/roots.pem");
    fixtures.tlsCaFile = fixtures.cert(QStringLiteral("root"));
    fixtures.serverCertFile = fixtures.cert(QStringLiteral("server"));
    fixtures.serverKeyFile = fixtures.key(QStringLiteral("server"));
    fixtures.ok = true;
    return fixtures;
}

} // namespace

// Starts the program directly with its arguments, not through a shell, with stdout and stderr
// merged. A failure to start within 30 seconds or to finish within 120 gives a message, and a
// timed-out process is killed first. A crash or nonzero exit returns the output followed by the
// arguments in parentheses, e.g. openssl's message then "(req -new ...)".
QString RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return program + QStringLiteral(" did not start");
    if (!process.waitForFinished(120000))
    {
        process.kill();
        process.waitForFinished(5000);
        return program + QStringLiteral(" did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAll()) + QStringLiteral(" (") + arguments.join(QLatin1Char(' ')) +
               QLatin1Char(')');
    return {};
}

// Make runs on the first call only; later calls return the same result, even when it failed.
const SigningFixtures& SigningFixtures::get()
{
    static const SigningFixtures fixtures = Make();
    return fixtures;
}

QSslCertificate SigningFixtures::certificate(const QString& name) const
{
    // fromPath can read several certificates from one file; the first is used, and a missing or
    // unreadable file gives a null certificate.
    const QList<QSslCertificate> list = QSslCertificate::fromPath(cert(name), QSsl::Pem);
    return list.isEmpty() ? QSslCertificate() : list.first();
}

QString SigningFixtures::makePackage(const QString& path, const QByteArray& payload, const QString& signer,
                                     const QStringList& extraCertificates) const
{
    const QString payloadFile = path + QStringLiteral(".payload");
    const QString signatureFile = path + QStringLiteral(".p7s");
    if (!WriteAll(payloadFile, payload))
        return QStringLiteral("cannot write the payload");
    // -binary signs the payload bytes as they are, without line-ending conversion; the digest is
    // SHA-256 and the signature is written in DER, with the signer's certificate and key taken
    // from the named fixture files.
    QStringList arguments{QStringLiteral("cms"),
                          QStringLiteral("-sign"),
                          QStringLiteral("-binary"),
                          QStringLiteral("-in"),
                          payloadFile,
                          QStringLiteral("-signer"),
                          cert(signer),
                          QStringLiteral("-inkey"),
                          key(signer),
                          QStringLiteral("-md"),
                          QStringLiteral("sha256"),
                          QStringLiteral("-outform"),
                          QStringLiteral("DER"),
                          QStringLiteral("-out"),
                          signatureFile};
    // Extra certificates, e.g. {"inter"} to supply the intermediate, are concatenated into
    // path.chain.pem and passed with -certfile so that the signature includes them.
    if (!extraCertificates.isEmpty())
    {
        const QString chainFile = path + QStringLiteral(".chain.pem");
        QByteArray chain;
        for (const QString& name : extraCertificates)
            chain += ReadAll(cert(name));
        if (!WriteAll(chainFile, chain))
            return QStringLiteral("cannot write the chain");
        arguments << QStringLiteral("-certfile") << chainFile;
    }
    const QString error = RunProgram(QStringLiteral("openssl"), arguments);
    if (!error.isEmpty())
        return error;
    const QByteArray signature = ReadAll(signatureFile);
    // The layout is payload, signature, the signature length in 4 bytes, then an 8-byte tag, so a
    // reader can find the signature by working back from the end.
    QByteArray package = payload + signature;
    // The length goes in least significant byte first: a 1234-byte signature (0x04D2) gives D2 04
    // 00 00.
    const auto length = static_cast<quint32>(signature.size());
    for (int shift = 0; shift < 32; shift += 8)
        package.append(static_cast<char>((length >> shift) & 0xff));
    package.append("MXSIGPK1", 8);
    // The payload and signature files are removed; the chain file, when one was made, stays beside
    // the package.
    QFile::remove(payloadFile);
    QFile::remove(signatureFile);
    return WriteAll(path, package) ? QString() : QStringLiteral("cannot write the package");
}

} // namespace mixora::test
