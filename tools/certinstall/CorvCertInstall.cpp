// CorvCertInstall: adds a certificate (PEM or DER file) to the machine's trusted root store, so
// that HTTPS to the test servers is trusted inside the test prefix.
//
//   CorvCertInstall.exe CERTFILE
//
// Prints "CorvCertInstall: installed <subject>" and exits 0 once the certificate can be found
// in the store again; any failure prints the step and the system error and exits 1.
#include <windows.h>
#include <wincrypt.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

struct StoreCloser {
    void operator()(HCERTSTORE s) const { CertCloseStore(s, 0); }
};
using StoreHandle = std::unique_ptr<void, StoreCloser>;

struct CertFreer {
    void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
using CertHandle = std::unique_ptr<const CERT_CONTEXT, CertFreer>;

struct LocalFreer {
    void operator()(LPWSTR* p) const { LocalFree(p); }
};

int Fail(const char* step) {
    const DWORD error = GetLastError();
    std::printf("CorvCertInstall: %s failed, error %lu (0x%08lx)\n", step, error, error);
    return 1;
}

bool ReadWholeFile(const wchar_t* path, std::vector<BYTE>* bytes) {
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 1024 * 1024) {
        return false;
    }
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    return ReadFile(file.get(), bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
           read == bytes->size();
}

// A PEM file is turned into DER; anything else is taken as DER already.
bool ToDer(const std::vector<BYTE>& file, std::vector<BYTE>* der) {
    const std::string text(file.begin(), file.end());
    if (text.find("-----BEGIN") == std::string::npos) {
        *der = file;
        return true;
    }
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return false;
    }
    der->resize(size);
    return CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                                CRYPT_STRING_BASE64HEADER, der->data(), &size, nullptr, nullptr) !=
           FALSE;
}

}  // namespace

int main() {
    int argc = 0;
    std::unique_ptr<LPWSTR, LocalFreer> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    if (!argv || argc != 2) {
        std::printf("usage: CorvCertInstall.exe CERTFILE\n");
        return 2;
    }
    std::vector<BYTE> file;
    if (!ReadWholeFile(argv.get()[1], &file)) {
        return Fail("reading the certificate file");
    }
    std::vector<BYTE> der;
    if (!ToDer(file, &der) || der.empty()) {
        return Fail("decoding the certificate");
    }
    {
        StoreHandle store(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                        CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
        if (!store) {
            return Fail("opening the LocalMachine Root store");
        }
        // The store reaches the registry when it is closed (Wine writes it only then).
        if (!CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                              static_cast<DWORD>(der.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            return Fail("adding the certificate");
        }
    }

    // Read it back through a fresh handle: what counts is what other processes will see.
    CertHandle cert(CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(der.size())));
    if (!cert) {
        return Fail("decoding the certificate");
    }
    StoreHandle check(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                    CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG,
                                    L"Root"));
    if (!check) {
        return Fail("opening the store again");
    }
    CertHandle found(CertFindCertificateInStore(check.get(), X509_ASN_ENCODING, 0,
                                                CERT_FIND_EXISTING, cert.get(), nullptr));
    if (!found) {
        return Fail("finding the certificate in the store");
    }
    char subject[256] = {};
    CertGetNameStringA(found.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, subject,
                       sizeof(subject));
    std::printf("CorvCertInstall: installed %s\n", subject);
    return 0;
}
