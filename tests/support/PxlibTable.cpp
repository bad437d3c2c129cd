/*
 * Reads a Paradox table through pxlib so tests have a second reading to compare against. The
 * result holds every record's raw bytes and, when a memo field is named, each record's memo value
 * and modification number. Memo values are read through a blob whose stream is the already opened
 * .mb file. pxlib's messages are collected into result.Errors through the handler's user pointer.
 */
#include "support/PxlibTable.h"

extern "C" {
#include <paradox.h>
}

#include <cstdio>

TPxlibTable PxlibRead(const std::filesystem::path& db, const std::filesystem::path& mb,
                      int memoField) {
    TPxlibTable result;
    // The handler appends each message and a newline to the QString passed as the last argument.
    pxdoc_t* doc = PX_new3(
        [](pxdoc_t*, int, const char* message, void* errors) {
            *static_cast<QString*>(errors) += QString::fromUtf8(message) + QLatin1Char('\n');
        },
        nullptr, nullptr, nullptr, &result.Errors);
    FILE* mbFile = memoField >= 0 ? std::fopen(mb.c_str(), "rb") : nullptr;
    // Opened requires the table and, when a memo field is asked for, the .mb file as well.
    // Otherwise no record is read.
    result.Opened = PX_open_file(doc, db.c_str()) == 0 && (memoField < 0 || mbFile);
    if (result.Opened) {
        pxblob_t* blob = nullptr;
        pxstream_t stream{};
        if (mbFile) {
            blob = PX_new_blob(doc);
            stream.type = pxfIOFile;
            stream.mode = pxfFileRead;
            stream.s.fp = mbFile;
            // The stream lives in this frame, and the three callbacks read, seek and tell on its
            // file with stdio.
            blob->mb_stream = &stream;
            blob->read = [](pxblob_t*, pxstream_t* s, size_t n, void* buffer) {
                return std::fread(buffer, 1, n, s->s.fp);
            };
            blob->seek = [](pxblob_t*, pxstream_t* s, long offset, int whence) {
                return std::fseek(s->s.fp, offset, whence);
            };
            blob->tell = [](pxblob_t*, pxstream_t* s) { return std::ftell(s->s.fp); };
        }
        const pxhead_t* head = doc->px_head;
        int offset = 0;
        // The memo field's offset in a record is the sum of the earlier fields' lengths: fields of
        // 4 and 10 bytes put it at 14.
        for (int f = 0; f < memoField; ++f)
            offset += head->px_fields[f].px_flen;
        const int size = blob ? head->px_fields[memoField].px_flen : 0;
        std::vector<char> record(static_cast<std::size_t>(head->px_recordsize));
        for (int r = 0; r < head->px_numrecords; ++r) {
            // A record pxlib cannot read is stored as an empty vector, so Records stays indexed by
            // record number.
            const bool read = PX_get_record(doc, r, record.data()) != nullptr;
            result.Records.push_back(read ? std::vector<std::uint8_t>(record.begin(), record.end())
                                          : std::vector<std::uint8_t>());
            if (!blob)
                continue;
            std::optional<QByteArray> value;
            // A record left unread, or a value pxlib returns no data for, gives std::nullopt with
            // mod -1.
            int mod = -1;
            int length = 0;
            if (read) {
                if (char* data =
                        PX_read_blobdata(blob, record.data() + offset, size, &mod, &length)) {
                    value = QByteArray(data, length);
                    // The copied value is freed with the document's own free function.
                    doc->free(doc, data);
                }
            }
            result.Memos.push_back(value);
            result.Mods.push_back(mod);
        }
        if (blob) {
            // The blob is detached from the local stream before deletion, and the document's blob
            // pointer is cleared before the document is closed and deleted.
            blob->mb_stream = nullptr;
            PX_delete_blob(blob);
            doc->px_blob = nullptr;
        }
    }
    if (mbFile)
        std::fclose(mbFile);
    PX_close(doc);
    PX_delete(doc);
    return result;
}
