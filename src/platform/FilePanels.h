#pragma once
// Our seam over the save and open panels. The program shows a non-native QFileDialog (installed by the
// application, see components/DesktopSeams.h); tests answer from a script with file names.
//
// The two save operations write the file themselves, atomically, and tell a failed write in an alert;
// every operation returns the chosen file's path, or nothing when the user cancelled or the write failed.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vl {

enum class FileType : uint8_t { csv, pdf, plainText, backup };

struct SavePanelRequest {
    QString title;
    QString proposedName;
    QList<FileType> types;
    bool canCreateFolders = true;
    QString directory;  // where the panel starts; empty for the folder last used for the kind of file
};

struct OpenPanelRequest {
    QString title;
    QString prompt;  // the text of the default button
    QList<FileType> types;
    QString directory;             // where the panel starts; empty for the folder last used for the kind of file
    bool chooseFolders = false;    // folders only, no files (the types are then not used)
    bool canCreateFolders = false;
};

// Shows a panel for real. The program installs one; tests never need to.
class FilePanelPresenter {
public:
    virtual ~FilePanelPresenter() = default;
    virtual std::optional<QString> runSave(const SavePanelRequest& request) = 0;
    virtual std::optional<QString> runOpen(const OpenPanelRequest& request) = 0;
};

class FilePanels {
public:
    FilePanels() = delete;

    // Offers the name with ".csv" added unless it already ends in exactly ".csv"; panel "Export".
    static std::optional<QString> saveCSV(const QString& name, const QByteArray& data);
    // Offers the name with ".pdf" always added; panel "Save as PDF".
    static std::optional<QString> savePDF(const QString& name, const QByteArray& data);
    // Lets the user choose one CSV or plain-text file; panel "Import Products", button "Preview".
    // The file is not read here.
    static std::optional<QString> openCSV();
    // Lets the user choose one existing folder (request.chooseFolders is set here).
    static std::optional<QString> chooseFolder(OpenPanelRequest request);
    // Lets the user choose one file of the request's types.
    static std::optional<QString> open(const OpenPanelRequest& request);

    // The save under the two above: runs the panel, writes the data to the chosen path atomically and,
    // when that fails, shows an alert with failureMessage and the error's description.
    static std::optional<QString> save(const SavePanelRequest& request, const QByteArray& data,
                                       const QString& failureMessage);

    // The names the panels offer, and whether a file of that name is among the offered types.
    static QString csvFileName(const QString& name);
    static QString pdfFileName(const QString& name);
    static bool accepts(const QList<FileType>& types, const QString& path);
    // The file-name patterns of a type ("*.csv"), for the dialog's filters.
    static QStringList patterns(FileType type);

    // Where a panel for these types starts when its request names no folder: the folder a file of that
    // kind (the first type) was last chosen in, while it exists, else the Documents folder (the home
    // folder when there is none); never the folder the program was started from. The folders last used
    // are kept in the user defaults, so they hold across launches.
    static QString startingFolder(const QList<FileType>& types);

    // The program's presenter; nullptr removes it. Not owned. Without one (and without a script) every
    // panel counts as cancelled.
    static void setPresenter(FilePanelPresenter* presenter);

    // Test mode. While a script is active no panel is shown: each panel takes the next queued answer,
    // a full path or a cancel, and is recorded, with the folder it would start in. A script starts with
    // no folder remembered. A panel with nothing queued counts as cancelled. An open
    // panel answered with a file of a type it does not offer cannot choose it, and counts as cancelled.
    class Script {
    public:
        Script();   // starts test mode; one script at a time
        ~Script();  // ends it
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;

        void choose(const QString& path);  // queue a chosen file
        void cancel();                      // queue a cancel
        const QList<SavePanelRequest>& savePanels() const;  // every save panel shown, in order
        const QList<OpenPanelRequest>& openPanels() const;  // every open panel shown, in order
        int pending() const;                         // queued answers not yet used
    };
};

} // namespace vl
