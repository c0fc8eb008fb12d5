// The library file of one memory map: every voice of every bank of its voice
// memory, with a directory of names behind a header text, in the layout the
// map's definition file gives. It builds the image from the voice memory,
// writes it to a file or a data stream, reads it back, checks it and copies
// it into the voice memory; a file whose header is not the map's goes
// through the converters. A map whose layout names the chunk container gets
// a CLibFileDRVX, to which the public operations forward.
//
// On the multi map, which holds the voice map, the same class reads and
// writes the editor's multi document: the voice map's library, the multi
// image and a 78-byte mute and solo trailer (document size 524,750 bytes
// with the reference data).
//
// Made on the stack for one save, load or stream operation (or kept for a
// voice import). GUI thread, under the parameter memory's lock; no locking
// of its own.
//
// Loads stage, check, then commit: a file, block or document is read whole,
// its header, size and every offset it carries are checked, and the voice
// memory (and, for documents, the multi and the parts' mute and solo state)
// changes in one step at the end, or not at all. Every failure leaves its
// reason (file, byte offset, message) in lastError(). Saves go through
// QSaveFile, so a failed save leaves the old file as it was.
#pragma once

#include "console/console_global.h"

#include "files/LibraryFileError.h"
#include "model/CBlkAdrs.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <string>

class CLibFileDRVX;
class CPrmCtrl;
class CZantorFileConverter;
class QDataStream;
class QIODevice;

namespace LibraryImage {
class CopyPlan;
struct LayoutSpans;
}

struct COMMON_INFO
{
    int fileSize = 0;
    QString extension;
    QString writeFilter;
    QString readFilter;
};

struct EX_COMMON_INFO
{
    int count = 0;
    QList<QString> extensions;
};

struct HEADER_INFO
{
    int size = 0; // read, not used
    int offset = 0;
    QString header;
};

struct EX_HEADER_INFO
{
    int count = 0;
    QList<QString> headers;
};

// One directory row: the category it lists, its voice count and the offset
// of its first entry within the directory area.
struct DIRCTORY_ROW
{
    short bank = 0;
    short voiceCount = 0;
    int offset = 0;
};

struct DIRCTORY_INFO
{
    int offset = 0;
    int size = 0; // read, not used
    int entryWidth = 0;
    QList<DIRCTORY_ROW> rows;
};

// One voice-data row; its index is the bank and the voice-memory category.
struct VOICEDATA_DATA
{
    short first = 0; // read, not used
    short voiceCount = 0;
    int offset = 0;
    int recordSize = 0;
    int layout = 0; // block layout of the map's CBlkAdrs
};

struct VOICEDATA_INFO
{
    int offset = 0;
    int size = 0; // read, not used
    QList<VOICEDATA_DATA> rows;
};

class KELVA_CONSOLE_EXPORT CLibraryFile
{
public:
    // Reads the layout sections of the map's definition file; a failure is
    // kept in lastError() and makes later operations fail.
    CLibraryFile(CPrmCtrl *map, const QString &path);
    virtual ~CLibraryFile();

    CLibraryFile(const CLibraryFile &) = delete;
    CLibraryFile &operator=(const CLibraryFile &) = delete;

    // ---- Streams (the saved session) ----------------------------------------
    // The image as one length-prefixed block (QDataStream::writeBytes); on
    // the multi map the trailer follows as a second block of 78 bytes.
    virtual bool LibrarySave(QDataStream *stream);
    // Reads a block of exactly the file size, checks its header and leaves
    // it in copy (file size bytes) when given, also when the check fails;
    // after a short block copy holds what came. The memory is not touched. On the multi map an optional trailer block
    // follows; it is kept for LibraryLoad(image). Any other block length, a
    // short block or a bad header: false.
    virtual bool LibraryLoad(QDataStream *stream, unsigned char *copy);
    // Loads file size bytes of image into the voice memory when the header
    // matches and the whole image is sound. On the multi map the parts'
    // mute and solo state is cleared and a trailer kept by the stream read
    // is applied; after ReadFile(buffer) the document's kept voices load
    // with the image and its trailer, and the library-load flag says
    // whether the trailer was missing.
    virtual bool LibraryLoad(unsigned char *image);

    // ---- Layout ------------------------------------------------------------
    bool MakeData();
    bool IsDRVXFormat() const { return m_container != nullptr; }
    CLibFileDRVX *container() const { return m_container.get(); }
    // Replaces the map the file works on and returns the previous one; an
    // attached container keeps its own map.
    CPrmCtrl *AttachPrmCtrl(CPrmCtrl *map);
    int GetFileSize() const;
    QString GetFileName() const;
    QString GetLibFilePathName() const;
    QString GetFileTitle() const;
    void SetLibFilePathName(const QString &path);
    QString fileExtension() const;
    QString writeFilter() const;
    QString readFilter() const;
    bool IsVoiceData() const;
    bool IsConvertModule() const;
    CZantorFileConverter *GetConvertModule() const;
    // The last load took voices without a mute and solo trailer: a
    // document whose last 78 bytes hold none, or (LibraryLoad() on the multi
    // map answering false) a voice library on its own.
    bool IsLibraryLoad() const;
    // A mute and solo trailer was applied by the last load.
    bool IsMuteSoloApplied() const { return m_trailerApplied; }

    // ---- Image ---------------------------------------------------------------
    bool NewTempBuff();
    void DelTempBuff();
    void CloseLibraryFile() { DelTempBuff(); }
    void DeleteData();
    // The four regions of the image from the voice memory. False (with the
    // reason) when the layout places a region outside the image.
    bool SetFileHeader();
    bool SetVoiceHeader();
    bool SetVoiceDirectory();
    bool SetVoiceData();
    bool BuildImage();
    // The header text (or one of the extra headers) at the header offset of
    // data, which holds file size bytes.
    bool CheckFileHeader(const unsigned char *data, bool quiet = true) const;
    bool CheckFileHeader(bool quiet = true) const;

    // ---- Files ---------------------------------------------------------------
    // buffer holds offset + file size bytes.
    bool LibrarySave(unsigned char *buffer, unsigned long offset);
    bool LibrarySave(const QString &path);
    // Builds the image and writes it to the path given at construction (the
    // multi map: the whole document); false for a file size of 0.
    bool LibrarySaveAs();
    // Writes length bytes of image to path (the multi map: the voice
    // library, then image, then the trailer of the current part states).
    bool WriteFile(const unsigned char *image, const QString &path, unsigned long length);
    // Builds the image and writes file size bytes at the device's position.
    bool WriteFile(QIODevice *file);
    // Reads exactly length bytes of the file into buffer. The multi map
    // reads a whole document instead: its multi image goes to buffer, its
    // voice library and trailer are kept for LibraryLoad(); nothing in
    // memory changes.
    bool ReadFile(unsigned char *buffer, unsigned long length);
    // Reads file size bytes at the device's position and loads them.
    bool ReadFile(QIODevice *file);
    bool OpenLibraryFile();
    // Loads the file into the voice memory (the multi map: the document
    // into both maps and the part states), through the converters when its
    // header is not the map's. On the multi map a file that is not of a
    // document's size but a voice library on its own (or an older voice
    // file a converter takes) loads into the voice memory alone: the answer
    // is then false, as no document was loaded, and IsLibraryLoad() true;
    // the multi and the parts' states stay.
    bool LibraryLoad();
    bool LibraryLoad(const unsigned char *base, unsigned long offset);
    // Opens a file for a voice import; the (converted) image stays.
    bool OpenLibraryFile2();
    // Sets the path and loads as LibraryLoad(); on the multi map only a
    // whole document with its trailer is taken (a voice library on its own
    // is refused too).
    bool OpenLibraryFile(const QString &path);
    bool OpenPluginLibFile(const QString &path);
    bool ConvertData();
    bool ConvertData(const unsigned char *data, unsigned long length);

    // ---- Voices ----------------------------------------------------------------
    bool CopyAllBankToLibrary();
    bool CopyBankToLibrary(short bank);
    bool CopyVoiceDataToLibrary(short bank, short voice, short category, short target, bool checkName);
    bool CopyLibraryToVoiceData(short category, short voice, short bank, short target);
    // Writes voice `voice` of the voice memory's category into bank's voice
    // `target` of the open image, its directory name included; false, the
    // image unchanged, when it does not fit.
    bool PutVoice(short category, short voice, short bank, short target);
    // out holds outSize bytes.
    bool CopyVoiceDataToBuff(short bank, short voice, unsigned char *out, int outSize);
    unsigned char *GetVoiceAddress(short bank, short voice, int &layout);
    LIBVCEDATA_ADRS GetVceDataFileBlk(int layout, int i);
    // name holds the directory's entry width in bytes.
    void SetVoiceDirectory(short bank, short voice, const unsigned char *name);
    bool GetDirBankData(short bank, DIRCTORY_ROW &row, unsigned char *&entries);
    int GetDirectorySize(short bank);
    int GetConvertDirectorySize(short bank);
    QString GetDirectryName(short bank, short voice);
    void CheckVoiceName(short category, short voice);
    // 0 xjb, 1 xjc, 2 xjd/zkb/zkg, 3 xjf/zkc/zkf, 4 xjg/zkd, 5 qjf/zkh, -1
    // anything else: from the name's last three characters.
    static int GetFormatCode(const QString &name);
    void FileError(const QString &, int) {}

    // ---- Mute and solo trailer (the multi map's parts) ---------------------------
    static const char *const kMuteSoloMarker; // 46 characters
    static constexpr int kTrailerSize = 78;
    std::string GetMuteSoloStatus() const;
    // The first 78 bytes of data when it begins with the marker; else empty.
    static std::string ExtractMuteSoloStatus(const char *data, unsigned long length);
    void SetMuteSoloStatus(const std::string &trailer);
    void ClearMuteSoloStatus();

    // ---- Documents in one step (multi map) ---------------------------------------
    // The saved-session form: the voice library block, the multi block, the
    // trailer block.
    bool SaveDocumentStream(QDataStream &stream);
    // Reads all three blocks, checks both images, then loads them and the
    // part states together; false (nothing changed) at any fault.
    bool LoadDocumentStream(QDataStream &stream);
    // Loads a voice library image and a multi image (each its map's file
    // size) together, clearing the part states; false, nothing changed,
    // unless both are sound.
    bool LoadDocumentImages(const unsigned char *voiceImage, const unsigned char *multiImage);

    // ---- Errors ----------------------------------------------------------------
    const LibraryFileError &lastError() const;
    // Why the companion file of the last container save was skipped.
    LibraryFileError duplicateError() const;

    // The copies that load image (file size bytes) into the voice memory;
    // false with the reason when the image is not sound.
    bool planLoad(const unsigned char *image, LibraryImage::CopyPlan &plan);

private:
    struct Document
    {
        QByteArray voice;
        QByteArray multi;
        std::string trailer; // empty: none
    };

    bool holdsVoiceMap() const;
    bool fail(qint64 offset, const QString &message);
    bool failIn(const QString &file, qint64 offset, const QString &message);
    bool put(qint64 position, const void *data, qint64 size, const char *region);
    // Where voice `voice` of a voice-data row starts in the image.
    qint64 recordPosition(const VOICEDATA_DATA &row, int voice) const;
    // Writes a voice of the voice memory into its record at position, block
    // by block as the layout spans place them.
    bool putVoiceRecord(qint64 position, const unsigned char *voice, const LibraryImage::LayoutSpans &spans);
    bool planVoice(const unsigned char *image, qint64 imageSize, short bank, short voice, short category,
                   short target, LibraryImage::CopyPlan &plan, bool *ended = nullptr);
    bool readDocument(const QString &path, Document &document);
    bool parseDocument(const QString &path, QByteArray data, Document &document);
    // The multi document's size: voice library, multi image, trailer.
    qint64 documentSize() const;
    bool loadVoiceLibrary(const QByteArray &data);
    bool commitDocument(const Document &document);
    bool loadFlat(bool requireTrailer);
    // The part of LibraryLoad() after the read: the file's bytes into the
    // voice memory, through the converters when the header is not the map's.
    bool loadLibraryData(const QByteArray &data);
    bool convertDocument(const unsigned char *data, unsigned long length);
    void applyTrailer(const std::string &trailer);

    QByteArray m_image;
    QString m_path;
    QString m_definitionPath;
    QString m_fileName;
    CPrmCtrl *m_map = nullptr;
    std::unique_ptr<CLibFileDRVX> m_container;
    DIRCTORY_INFO m_directory;
    COMMON_INFO m_common;
    EX_COMMON_INFO m_exCommon;
    VOICEDATA_INFO m_voiceData;
    HEADER_INFO m_header;
    EX_HEADER_INFO m_exHeaders;
    HEADER_INFO m_voiceHeader;
    QString m_fileTitle;
    bool m_converted = false;
    CZantorFileConverter *m_converter = nullptr;
    bool m_libraryLoad = false;
    bool m_trailerApplied = false;
    // A document read by ReadFile or a trailer read by the stream load,
    // waiting for the commit.
    Document m_pending;
    LibraryFileError m_error;
};
