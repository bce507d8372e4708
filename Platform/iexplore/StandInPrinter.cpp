// The stand-in's printing: ExecWB(OLECMDID_PRINT) prompts with "Print" (&Print, Cancel) unless told
// not to, and returns once the prompt has closed, as Internet Explorer does. A print then makes the
// workstation's PDF printer write its capture a little later: a small valid PDF, written under a
// temporary name and renamed to "<capture folder>\Tid<frame thread id>.pdf". The folder is the
// machine-wide value the browser automation library reads (set by the fixture, as the printer's
// installation would).
#include "StandInBrowser.h"

#include <thread>

#include "HtmlDocument.h"
#include "Journal.h"
#include "Settings.h"
#include "StandInDialogs.h"

namespace {

// How long after the print the capture appears.
const DWORD kPrintDelayMs = 300;

std::string CapturePdf(const std::wstring& title) {
    std::string text(title.begin(), title.end());
    for (char& c : text)
        if (c == '(' || c == ')' || c == '\\' || static_cast<unsigned char>(c) >= 0x80) c = '?';
    const std::string stream = "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void WriteCapture(const std::wstring& folder, DWORD threadId, const std::string& pdf) {
    std::wstring name = folder;
    while (!name.empty() && (name.back() == L' ' || name.back() == L'\t')) name.pop_back();
    while (!name.empty() && (name.front() == L' ' || name.front() == L'\t')) name.erase(0, 1);
    name += L"\\Tid" + std::to_wstring(static_cast<long>(threadId)) + L".pdf";
    const std::wstring temporary = name + L".part";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Journal("capture", L"failed " + name);
        return;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, pdf.data(), static_cast<DWORD>(pdf.size()), &written, nullptr) &&
                    written == pdf.size();
    CloseHandle(file);
    if (!ok || !MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        Journal("capture", L"failed " + name);
        return;
    }
    Journal("capture", name + L" " + std::to_wstring(pdf.size()));
}

}  // namespace

STDMETHODIMP StandInBrowser::ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* /*pvaIn*/, VARIANT* /*pvaOut*/) {
    if (cmdID != OLECMDID_PRINT) return OLECMDERR_E_NOTSUPPORTED;
    StandInBrowser* top = Top();
    const HWND frame = top->m_windows.frame;
    Journal("print", std::to_wstring(static_cast<int>(cmdexecopt)));
    if (cmdexecopt != OLECMDEXECOPT_DONTPROMPTUSER) {
        std::wstring pressed;
        if (!RunButtonDialog(frame, L"Print", DialogButtons::Parse(L"&Print|Cancel:"), &pressed) ||
            pressed != L"&Print")
            return S_OK;
    }
    const std::wstring folder = ReadRegString(HKEY_LOCAL_MACHINE, kCaptureKey, kCaptureValue);
    const DWORD threadId = frame ? GetWindowThreadProcessId(frame, nullptr) : 0;
    std::string pdf = CapturePdf(m_document ? m_document->Title() : std::wstring());
    std::thread([folder, threadId, pdf] {
        Sleep(kPrintDelayMs);
        WriteCapture(folder, threadId, pdf);
    }).detach();
    return S_OK;
}
