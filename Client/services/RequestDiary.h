// The diary of one request object: the AL3 message of a request's key file (log text and
// trailer) and the remark records written for it, which closing turns into the product's diary
// file. A transaction is Open, up to 99 Writes (records 01 to 99), Close; each Open starts the
// record numbers again. A close that fails keeps both texts, so that it can be tried again.
#pragma once

#include <windows.h>

#include <string>

#include <atlstr.h>

namespace diary {

class RequestDiary {
public:
    // Takes the message of a key file's clear text: the log text from "1MHG" up to "3MTG", the
    // trailer from "3MTG" up to the end of the CDATA section ("]]"). True only when all three
    // were found; the reason of a false is logged with the key file's path.
    bool Open(const std::string& keyText, const CStringA& keyPath);

    // Appends the remark record of the next record number. E_INVALIDARG for a type that is not
    // 1 to 5 characters, a comment over 118 and for a 100th record of the transaction.
    HRESULT Write(const std::wstring& tranType, const std::wstring& comment);

    // Appends text gathered elsewhere (the records of a page in another process).
    void Append(const std::string& text) { m_logText += text; }

    // A transaction whose message another process holds (the request agent's): the records
    // gathered here start again from record 01, and TakeRecords hands them over for its close.
    void StartRecords();
    std::string TakeRecords();

    // Writes log text and trailer as the product's diary file and starts its import. S_FALSE
    // when there is nothing to write; a failure of the file keeps both texts for another close.
    HRESULT Close(char product, const CStringA& exportDir);

    const std::string& LogText() const { return m_logText; }
    const std::string& Trailer() const { return m_trailer; }

private:
    std::string m_logText;
    std::string m_trailer;
    int m_records = 0;
};

}  // namespace diary
