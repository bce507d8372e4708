// The main job's console driver: shows, step by step, what the client can already do, using the
// same shared code the deliverables carry. tools/demo.py runs it under Wine with the service
// stand-in started, and passes its HTTPS address in CORV_STUB_HTTPS_URL.
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "Base64.h"
#include "ClientConfig.h"
#include "RzUtils.h"

namespace {

// Puts a per-user configuration value in place for the demo and restores the old state after.
class UserSetting {
public:
    UserSetting(const char* name, const char* value) : m_name(name) {
        Save();
        m_reg.SetStringValue(name, value);
        m_reg.Close();
    }
    UserSetting(const char* name, unsigned long value) : m_name(name) {
        Save();
        m_reg.SetDWORDValue(name, value);
        m_reg.Close();
    }
    ~UserSetting() {
        m_reg.Close();
        if (m_hadString)
            m_reg.SetStringValue(m_name, m_oldString);
        else if (m_hadDword)
            m_reg.SetDWORDValue(m_name, m_oldDword);
        else
            m_reg.DeleteValue(m_name);
    }

private:
    void Save() {
        m_reg.SetRoot(HKEY_CURRENT_USER);
        m_hadString = m_reg.GetStringValue(m_name, &m_oldString) == ERROR_SUCCESS;
        m_hadDword = !m_hadString && m_reg.GetDWORDValue(m_name, &m_oldDword) == ERROR_SUCCESS;
        m_reg.Close();  // the reads opened the key for reading; the writes open it for writing
    }

    CCorvReg m_reg;
    const char* m_name;
    CStringA m_oldString;
    unsigned long m_oldDword = 0;
    bool m_hadString = false;
    bool m_hadDword = false;
};

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.rfind('\\'));
}

void ShowLog(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return;
    char line[512];
    while (fgets(line, sizeof line, f)) printf("    | %s", line);
    fclose(f);
}

}  // namespace

int main() {
    printf("Corvanelink client demo\n\n");
    CoInitialize(nullptr);

    const char* stub = getenv("CORV_STUB_HTTPS_URL");
    UserSetting server("Server", stub ? stub : "");
    UserSetting level("LogLevel", 1ul);

    std::string log = ProgramFolder() + "\\CorvDemo.log";
    DeleteFileA(log.c_str());
    RzUtilsStartLogging(log.c_str());

    CStringA url, dir;
    RzUtilsGetCorvServerURL(&url);
    RzUtilsGetCorvAppDataDir(&dir);
    char product = RzUtilsGetDOVProductCode();
    printf("[config] service server:  %s\n", url.GetString());
    printf("[config] product code:    %s (%s)\n", product ? std::string(1, product).c_str() : "none",
           ProdCodeToProdName(product));
    printf("[config] data folder:     %s\n", dir.GetString());

    CStringA latest, minimum;
    HRESULT hr = GetClientConfigVersion(CLIENTCONFIG_LATEST, &latest);
    printf("[service] client configuration from %s/Corvanelink/Client/ClientConfig.xml: hr=0x%08lx\n",
           url.GetString(), static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) {
        GetClientConfigVersion(CLIENTCONFIG_MINIMUM, &minimum);
        printf("[service] latest client version %s, minimum %s (packed 0x%016llx)\n", latest.GetString(),
               minimum.GetString(), ParseVersionNumber(latest));
    }

    const char sample[] = "Carrier login: agent@example";
    CBase64 coder(false, true);
    CStringA encoded;
    coder.Encode(sizeof sample - 1, reinterpret_cast<const BYTE*>(sample), &encoded);
    BYTE out[64];
    DWORD len = sizeof out;
    hr = coder.Decode(encoded, &len, out);
    printf("[base64]  \"%s\" -> %s -> \"%.*s\"\n", sample, encoded.GetString(), static_cast<int>(len),
           reinterpret_cast<char*>(out));

    RzUtilsLog(0x30000001, "demo finished");
    printf("[log]     %s:\n", log.c_str());
    ShowLog(log);
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
