// A library file in the chunk-container layout: a fixed file header, a
// catalogue of named chunks with their offsets, and chunks holding a root
// table, voice name entries and voice data. A new file always starts as a
// copy of the template file the definition file names; only the regions the
// catalogue points to are rewritten from the voice memory.
//
// The CLibraryFile of a map whose layout names the container makes one and
// forwards its operations to it. Used on the GUI thread under the parameter
// memory's lock; no locking of its own.
//
// Loads stage and check everything first (the head against the template,
// every offset read from the file against the file's size) and change the
// voice memory in one step at the end, or not at all; a failure leaves the
// reason in lastError(). Saves go through QSaveFile.
#pragma once

#include "console/console_global.h"

#include "files/LibraryFileError.h"
#include "model/CBlkAdrs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CPrmCtrl;
class CZantorFileConverter;
class QDataStream;
class QIODevice;
struct VCEMEM_CATEGORYINFO;

namespace LibraryImage {
class CopyPlan;
struct LayoutSpans;
}

struct DRVX_COMMON_INFO
{
    QString dataFile;      // template, a plain file name in the map's folder
    QString duplicateFile; // companion written beside every saved file; empty: none
    int fileHeaderSize = 0;
    int catalogueSize = 0;
};

struct DRVX_CHUNK
{
    QString name;       // catalogue name of the chunk with the voice names
    QString secondName; // catalogue name of the chunk with the voice data
};

struct DRVX_CHUNK_INFO
{
    DRVX_CHUNK root; // secondName: the root chunk
    int rootDataOffset = 0;
    QList<DRVX_CHUNK> chunks;
};

struct DRVX_DATA
{
    int chunk = 0;      // index into the chunk list, also the block layout
    int firstEntry = 0; // the category's first record in the chunk
};

class KELVA_CONSOLE_EXPORT CLibFileDRVX
{
public:
    CLibFileDRVX(CPrmCtrl *map, const QString &path);
    virtual ~CLibFileDRVX();

    CLibFileDRVX(const CLibFileDRVX &) = delete;
    CLibFileDRVX &operator=(const CLibFileDRVX &) = delete;

    // The image as one length-prefixed block (writeBytes).
    virtual bool LibrarySave(QDataStream *stream);
    // Reads a block of exactly the template's size, checks its head and
    // leaves the block in copy (file size bytes) when given, also when the
    // head is bad; after a short block copy holds what came. The voice
    // memory is not touched. Any other length, a short block or a bad
    // head: false.
    virtual bool LibraryLoad(QDataStream *stream, unsigned char *copy);
    // Loads file size bytes of image into the voice memory when its head
    // matches and every voice in it lies inside it.
    virtual bool LibraryLoad(unsigned char *image);

    // Reads the definition file's sections and the template. False with
    // the reason when an item is missing or wrong or the template is
    // missing or too short.
    bool MakeData();

    // ---- Image -------------------------------------------------------------
    bool NewTempBuff();
    void DelTempBuff();
    void CloseLibraryFile() { DelTempBuff(); }
    void DeleteData();
    bool IsVoiceData() const { return !m_image.isEmpty(); }
    // The whole template into the image.
    void SetDataFile();
    // The root, name and data chunks from the voice memory. False (with the
    // reason) when the template places a record outside itself.
    bool SetRootChunk();
    bool SetEntryChunk();
    bool SetDataChunk();
    // Builds the whole image (template, then the three kinds of chunk).
    bool BuildImage();

    // Data start (catalogue offset + 32) of the named chunk; -1 when the
    // catalogue lacks it, marks it absent or points past the image.
    qint64 GetChunkAddress(const QString &name) const;
    static int CnvByteData(const unsigned char *p);
    bool CheckFileHeader(bool quiet = true) const;
    bool CheckFileHeader(const unsigned char *data, bool quiet = true) const;

    // ---- Files ---------------------------------------------------------------
    bool LibrarySave(unsigned char *buffer, unsigned long offset);
    // Builds the image, writes it to path, which becomes the file's path,
    // then the duplicate file beside it.
    bool LibrarySave(const QString &path);
    // Builds the image and writes it to the path; false for a size of 0.
    bool LibrarySaveAs();
    bool WriteDRVXFile(QIODevice *file);
    bool ReadDRVXFile(QIODevice *file);
    bool WriteFile(const unsigned char *image, const QString &path, unsigned long length);
    // Reads exactly length bytes of the file into buffer; a file of another
    // size is refused.
    bool ReadFile(unsigned char *buffer, unsigned long length);
    bool OpenLibraryFile();
    // Loads the file into the voice memory, through the converters when its
    // head is not the template's.
    bool LibraryLoad();
    // The same for a file's bytes already read (by a caller that looked at
    // them first).
    bool LibraryLoad(const QByteArray &data);
    bool LibraryLoad(const unsigned char *base, unsigned long offset);
    // Opens a file for a voice import: always through a converter; the
    // converted image stays for the import.
    bool OpenLibraryFile2();
    // Opens the file at the path for an import: a matching head keeps the
    // file's own image; anything else goes through the converters.
    bool OpenLibraryFile(const QString &path);
    bool OpenPluginLibFile(const QString &path);
    bool ConvertData();
    bool ConvertData(const unsigned char *data, unsigned long length);

    // ---- Voices ----------------------------------------------------------------
    bool CopyAllBankToLibrary();
    bool CopyVoiceDataToLibrary(short bank, short voice, short category, short target);
    // out holds outSize bytes; false when the voice is bigger.
    bool CopyVoiceDataToBuff(short bank, short voice, unsigned char *out, int outSize);
    void CopyLibraryToVoiceData(short, short, short, short) {}
    // Writes voice `voice` of the voice memory's category into bank's voice
    // `target` of the open image: its data blocks, its name entry and its
    // root record. False, the image unchanged, when one lies outside.
    bool PutVoice(short category, short voice, short bank, short target);
    unsigned char *GetVoiceAddress(short bank, short voice, int &layout);
    LIBVCEDATA_ADRS GetVceDataFileBlk(int layout, int i);
    int GetDirectorySize(short bank) const;
    int GetConvertDirectorySize(short bank) const;
    QString GetDirectryName(short bank, short voice) const;
    // Writes the duplicate file beside the file just saved; skipped, with
    // the reason in duplicateError(), when it would replace that file or a
    // library or document.
    bool SaveDuplicateFile();
    void FileError(const QString &, int) {}

    // ---- Staging (for the library file and documents) -------------------------
    // The copies that load image into the voice memory; false with the
    // reason when a voice lies outside the image.
    bool planLoad(const unsigned char *image, LibraryImage::CopyPlan &plan);

    // ---- Accessors ---------------------------------------------------------------
    int GetFileSize() const { return m_fileSize; }
    QString GetFileName() const { return m_fileName; }
    QString GetLibFilePathName() const { return m_path; }
    void SetLibFilePathName(const QString &path) { m_path = path; }
    QString GetFileTitle() const { return m_fileTitle; }
    QString fileExtension() const { return m_extension; }
    QString writeFilter() const { return m_writeFilter; }
    QString readFilter() const { return m_readFilter; }
    const DRVX_COMMON_INFO &format() const { return m_format; }
    const DRVX_CHUNK_INFO &chunkInfo() const { return m_chunks; }
    const QList<DRVX_DATA> &dataRows() const { return m_rows; }
    bool IsConvertModule() const { return m_converted; }
    CZantorFileConverter *GetConvertModule() const { return m_converter; }
    bool IsLibraryLoad() const { return m_libraryLoad; }
    const unsigned char *image() const { return reinterpret_cast<const unsigned char *>(m_image.constData()); }
    const LibraryFileError &lastError() const { return m_error; }
    const LibraryFileError &duplicateError() const { return m_duplicateError; }
    // A map folder + "DataFile" path as MakeData resolved it.
    QString templatePath() const;

private:
    qint64 chunkAddress(const unsigned char *image, qint64 size, const QString &name) const;
    bool fail(qint64 offset, const QString &message);
    bool failIn(const QString &file, qint64 offset, const QString &message);
    bool writeName(qint64 position, const QString &name, int nameLength);
    // The root record of a voice: its data byte and its name.
    bool writeRootRecord(qint64 record, const VCEMEM_CATEGORYINFO &info, short category, int voice,
                         const QString &name);
    bool readWhole(QByteArray &data);
    bool convertInto(const QByteArray &data);
    // convertInto, then a check that every voice of the image lies inside it.
    bool convertForImport(const QByteArray &data);
    bool validHead(const unsigned char *data, qint64 size) const;
    bool loadFromImage(const unsigned char *image);
    // A voice's name for the root and entry chunks: kept by BuildImage for
    // the build, else looked up.
    QString voiceName(const VCEMEM_CATEGORYINFO &info, int category, int voice) const;
    // The record layout of a category's voices (a data row's chunk), made
    // on first use and kept: the save and the load each walk it.
    const LibraryImage::LayoutSpans &categorySpans(int category);

    QByteArray m_image;
    QString m_path;
    QString m_definitionPath;
    QString m_fileName;
    CPrmCtrl *m_map = nullptr;
    DRVX_COMMON_INFO m_format;
    DRVX_CHUNK_INFO m_chunks;
    QList<DRVX_DATA> m_rows;
    QByteArray m_template;
    QByteArray m_templateHead;
    int m_fileSize = 0;
    QString m_extension;
    QString m_writeFilter;
    QString m_readFilter;
    QString m_fileTitle;
    bool m_converted = false;
    CZantorFileConverter *m_converter = nullptr;
    bool m_libraryLoad = false;
    LibraryFileError m_error;
    LibraryFileError m_duplicateError;
    QList<QStringList> m_names;
    std::vector<std::unique_ptr<LibraryImage::LayoutSpans>> m_spans;
};
