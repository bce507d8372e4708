// CorvUser's life: it ends with the last agent, a creation while it ends starts a new one, what
// becomes of the agents of a client that is killed, and the creation failures of the agents
// whose CorvCli class cannot be created.
#include <windows.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlstr.h>

#include <string>

#include "AgentTestSupport.h"
#include "ChildProcess.h"
#include "ComApartment.h"
#include "CorvCliGuids.h"
#include "CorvUser.h"
#include "RegistryKeys.h"
#include "TestProcess.h"

namespace {

using agenttest::CorvUserProcesses;
using agenttest::CreateAgent;

class AgentLifetime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(agenttest::WaitForNoCorvUser(10000)) << "a CorvUser of an earlier test runs"; }
    void TearDown() override { agenttest::EndCorvUserProcesses(); }

    // The one CorvUser that runs, opened for waiting; null (and a failure) otherwise.
    static HANDLE OpenTheCorvUser(DWORD* id) {
        const auto ids = CorvUserProcesses();
        EXPECT_EQ(1u, ids.size());
        if (ids.size() != 1) return nullptr;
        *id = *ids.begin();
        return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, *id);
    }

    static bool Lists(IExportDirectoryAgent* agent) {
        CComVariant files;
        return agent->ListFiles(CComVariant(L"*.*"), &files) == S_OK;
    }

    corvtest::Apartment m_apartment;
};

TEST_F(AgentLifetime, TheLastReleaseEndsCorvUserAndALateCreationStartsAnother) {
    CComPtr<IExportDirectoryAgent> first;
    CComPtr<IRequestAgent> second;
    ASSERT_EQ(S_OK, CreateAgent(CLSID_ExportDirectoryAgent, first));
    ASSERT_EQ(S_OK, CreateAgent(CLSID_RequestAgent, second));
    DWORD id = 0;
    HANDLE server = OpenTheCorvUser(&id);
    ASSERT_TRUE(server);

    // A live agent keeps it.
    first.Release();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(server, 1500));

    // The last release; a client arriving at once is served by a new process.
    const DWORD released = GetTickCount();
    second.Release();
    CComPtr<IExportDirectoryAgent> late;
    ASSERT_EQ(S_OK, CreateAgent(CLSID_ExportDirectoryAgent, late));
    EXPECT_TRUE(Lists(late));

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(server, 10000));
    const DWORD ended = GetTickCount() - released;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(server, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(server);
    printf("CorvUser ended %lu ms after the last release (1,000 ms of it its pause)\n", ended);
    EXPECT_LE(ended, 5000u);  // about 2 s; the machine is shared

    const auto now = CorvUserProcesses();
    ASSERT_EQ(1u, now.size());
    EXPECT_NE(id, *now.begin());
    EXPECT_TRUE(Lists(late));
    late.Release();
    EXPECT_TRUE(agenttest::WaitForNoCorvUser(5000));
}

// Wine, measured: a killed client's agents are not released, so its CorvUser keeps running (there
// is no idle time-out either). The test records what it sees and ends CorvUser itself.
TEST_F(AgentLifetime, AKilledClientsAgentIsRecorded) {
    corvtest::NamedEvent ready;
    corvtest::Child holder("agent_holder.exe", ready.name());
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(holder.WaitFor(ready));
    DWORD id = 0;
    HANDLE server = OpenTheCorvUser(&id);
    ASSERT_TRUE(server);
    holder.Kill();
    const DWORD waited = WaitForSingleObject(server, 15000);
    CloseHandle(server);
    printf("CorvUser %s within 15 s of its only client's death\n",
           waited == WAIT_OBJECT_0 ? "ended" : "kept running");
    RecordProperty("killed_client_corvuser", waited == WAIT_OBJECT_0 ? "ended" : "kept running");

    // A later client is served all the same.
    CComPtr<IExportDirectoryAgent> later;
    ASSERT_EQ(S_OK, CreateAgent(CLSID_ExportDirectoryAgent, later));
    EXPECT_TRUE(Lists(later));
}

// An agent whose CorvCli object cannot be created is not created: the client gets E_OUTOFMEMORY,
// whatever the inner failure, and CorvUser keeps serving the others.
TEST_F(AgentLifetime, AgentsWithoutTheirCorvCliClassFailWithOutOfMemory) {
    struct Row {
        const char* removed;
        std::string classKey;
        const CLSID* agent;
        const IID* iid;
    };
    auto key = [](const wchar_t* clsid) { return "Software\\Classes\\CLSID\\" + std::string(CStringA(clsid)); };
    const Row rows[] = {
        {"ExportDirectory", key(CORVCLI_GUID_TEXT(CORVCLI_CLSID_ExportDirectory)), &CLSID_ExportDirectoryAgent,
         &IID_IExportDirectoryAgent},
        {"Request", key(CORVCLI_GUID_TEXT(CORVCLI_CLSID_Request)), &CLSID_RequestAgent, &IID_IRequestAgent},
        {"SSOScript", key(CORVCLI_GUID_TEXT(CORVCLI_CLSID_SSOScript)), &CLSID_SSOAgent, &IID_ISSOAgent},
    };
    // A running CorvUser, so that each failure is also seen not to end it.
    CComPtr<IExportDirectoryAgent> keeper;
    ASSERT_EQ(S_OK, CreateAgent(CLSID_ExportDirectoryAgent, keeper));
    const auto running = CorvUserProcesses();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.removed);
        CComPtr<IUnknown> agent;
        {
            corvtest::SavedKeyTree saved(HKEY_LOCAL_MACHINE, row.classKey);
            saved.Remove();
            EXPECT_EQ(E_OUTOFMEMORY, CoCreateInstance(*row.agent, nullptr, CLSCTX_LOCAL_SERVER, *row.iid,
                                                      reinterpret_cast<void**>(&agent)));
            EXPECT_FALSE(agent);
        }
        EXPECT_EQ(S_OK, CoCreateInstance(*row.agent, nullptr, CLSCTX_LOCAL_SERVER, *row.iid,
                                         reinterpret_cast<void**>(&agent)));
    }
    EXPECT_EQ(running, CorvUserProcesses());
    EXPECT_TRUE(Lists(keeper));
}

}  // namespace
