/*
 * Asks Windows two separate things about a signed file: whether the trust policy accepts it, and
 * the display name of the certificate that signed it. The narrow overloads convert the path and
 * hand over to the wide ones. signerName goes from the signature message embedded in the file to
 * the signer's issuer and serial number, and with these to the certificate in the store that came
 * with the message. It does not verify the signature, so a name alone says nothing about trust.
 */
#include "os/Signature.h"

#include "os/Error.h"
#include "os/win32/AnsiText.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace vx::os::signature {

TrustAnswer verifyTrust(const std::wstring& path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // Verifying leaves state behind in data, which the second call with the close action releases.
    // Both calls need the same data and action.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    TrustAnswer answer;
    answer.result = static_cast<std::uint32_t>(::WinVerifyTrust(nullptr, &action, &data));
    // Read before the closing call, which can change it.
    answer.lastError = ::GetLastError();
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(nullptr, &action, &data);
    return answer;
}

TrustAnswer verifyTrust(const std::string& path) {
    std::wstring wide;
    // A path that cannot be converted gets a nonzero result, so it cannot pass for a successful
    // verification.
    if (!win32_backend::ansiToWide(path, wide))
        return {static_cast<std::uint32_t>(TrustSubjectFormUnknown),
                static_cast<std::uint32_t>(::GetLastError())};
    return verifyTrust(wide);
}

namespace {

// The objects of one signer query, released on every path.
struct SignerQuery {
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    PCCERT_CONTEXT certificate = nullptr;
    // Members not yet filled are null and skipped, so signerName can return after any step.
    ~SignerQuery() {
        if (certificate != nullptr)
            ::CertFreeCertificateContext(certificate);
        if (message != nullptr)
            ::CryptMsgClose(message);
        if (store != nullptr)
            ::CertCloseStore(store, 0);
    }
};

// Replaces an error of 0, so that a failure does not leave a success code behind. It returns false
// for callers to pass on directly.
bool signerFail(std::uint32_t error) {
    setLastError(error == 0 ? static_cast<std::uint32_t>(CRYPT_E_NOT_FOUND) : error);
    return false;
}

} // namespace

bool signerName(const std::string& path, std::wstring& name, const char*& step) {
    std::wstring wide;
    if (!win32_backend::ansiToWide(path, wide)) {
        step = "MultiByteToWideChar";
        setLastError(::GetLastError());
        return false;
    }
    return signerName(wide, name, step);
}

// step is set before each stage, so after a failure it names the stage that failed; after success
// it still names the last one. name changes only on success.
bool signerName(const std::wstring& path, std::wstring& name, const char*& step) {
    SignerQuery query;
    DWORD encoding = 0;
    DWORD contentType = 0;
    DWORD format = 0;
    step = "CryptQueryObject";
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                            CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &format,
                            &query.store, &query.message, nullptr))
        return signerFail(::GetLastError());
    step = "content type";
    if (contentType != CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED)
        return signerFail(static_cast<std::uint32_t>(CRYPT_E_NO_MATCH));
    step = "CryptMsgGetParam";
    DWORD size = 0;
    // Index 0 selects the first signer; others are not looked at. This call only asks for the
    // size.
    if (!::CryptMsgGetParam(query.message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0)
        return signerFail(::GetLastError());
    std::vector<BYTE> buffer(size);
    if (!::CryptMsgGetParam(query.message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size))
        return signerFail(::GetLastError());
    // The issuer and serial number are pointers into buffer, and wanted copies just those
    // pointers, so buffer must outlive the certificate search.
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
    CERT_INFO wanted{};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    step = "CertFindCertificateInStore";
    // CERT_FIND_SUBJECT_CERT compares only issuer and serial number, so the rest of wanted can
    // stay zero.
    query.certificate =
        ::CertFindCertificateInStore(query.store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                     CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    if (query.certificate == nullptr)
        return signerFail(::GetLastError());
    step = "CertGetNameStringW";
    const DWORD length = ::CertGetNameStringW(query.certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                              nullptr, nullptr, 0);
    // The length includes the terminating null: "Abc" gives 4, and 1 means an empty name, which
    // counts as a failure.
    if (length <= 1)
        return signerFail(::GetLastError());
    std::vector<wchar_t> text(length);
    if (::CertGetNameStringW(query.certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                             text.data(), length) <= 1)
        return signerFail(::GetLastError());
    name.assign(text.data());
    return true;
}

} // namespace vx::os::signature
