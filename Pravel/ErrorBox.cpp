// Error boxes and the table of error texts.
#include "Pravel/ErrorBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Pravel/BaseWindow.h"
#include "Pravel/Toolkit.h"
#include "platform/window/AppWindow.h"

namespace {

// Shows error texts in a system message box and, for fatal errors, ends the process. A code is
// looked up in one table, its text may take an item name in place of "%s", and a file and line can
// be added before the box comes up. ErrorBox releases the graphics surfaces before the box and
// restores them after it, while the fatal forms only release them, since they do not return. The
// fatal paths meet in EndProcess, whose flag FatalErrorInProgress reports. SetErrorText writes
// into the table that the lookups read, so a replaced text shows in later boxes.
struct ErrorEntry {
    uint32_t code;
    char text[kErrorTextSize];
};

// Builds a DirectDraw result code from its decimal number: Dd(450) is 0x88760000 + 0x1C2 =
// 0x887601C2.
constexpr uint32_t Dd(uint32_t n) { return 0x88760000u + n; }

// Not const, because SetErrorText overwrites texts in place. Find scans from the top and takes the
// first match, so the order of entries is free but a code must appear once.
ErrorEntry g_table[] = {
    {1, "Bitmap Failed To Load"},
    {2, "Could Not get Bitmap Width and Height"},
    {3, "Out of Memory Error"},
    {4, "Could Not Load File"},
    {5, "Read Error - Bad File Format"},
    {6, "Stack OverFlow"},
    {7, "Stack UnderFlow"},
    {100, "Unable to Initialize DirectSound Device"},
    {Dd(5), "DDERR_ALREADYINITIALIZED"},
    {Dd(10), "DDERR_CANNOTATTACHSURFACE"},
    {Dd(20), "DDERR_CANNOTDETACHSURFACE"},
    {Dd(40), "DDERR_CURRENTLYNOTAVAIL"},
    {Dd(55), "DDERR_EXCEPTION"},
    {0x80004005u, "DDERR_GENERIC"},
    {Dd(90), "DDERR_HEIGHTALIGN"},
    {Dd(95), "DDERR_INCOMPATIBLEPRIMARY"},
    {Dd(100), "DDERR_INVALIDCAPS"},
    {Dd(110), "DDERR_INVALIDCLIPLIST"},
    {Dd(120), "DDERR_INVALIDMODE"},
    {Dd(130), "DDERR_INVALIDOBJECT"},
    {0x80070057u, "DDERR_INVALIDPARAMS"},
    {Dd(145), "DDERR_INVALIDPIXELFORMAT"},
    {Dd(150), "DDERR_INVALIDRECT"},
    {Dd(160), "DDERR_LOCKEDSURFACES"},
    {Dd(170), "DDERR_NO3D"},
    {Dd(180), "DDERR_NOALPHAHW"},
    {Dd(205), "DDERR_NOCLIPLIST"},
    {Dd(210), "DDERR_NOCOLORCONVHW"},
    {Dd(212), "DDERR_NOCOOPERATIVELEVELSET"},
    {Dd(215), "DDERR_NOCOLORKEY"},
    {Dd(220), "DDERR_NOCOLORKEYHW"},
    {Dd(222), "DDERR_NODIRECTDRAWSUPPORT"},
    {Dd(225), "DDERR_NOEXCLUSIVEMODE"},
    {Dd(230), "DDERR_NOFLIPHW"},
    {Dd(240), "DDERR_NOGDI"},
    {Dd(250), "DDERR_NOMIRRORHW"},
    {Dd(255), "DDERR_NOTFOUND"},
    {Dd(260), "DDERR_NOOVERLAYHW"},
    {Dd(280), "DDERR_NORASTEROPHW"},
    {Dd(290), "DDERR_NOROTATIONHW"},
    {Dd(310), "DDERR_NOSTRETCHHW"},
    {Dd(316), "DDERR_NOT4BITCOLOR"},
    {Dd(317), "DDERR_NOT4BITCOLORINDEX"},
    {Dd(320), "DDERR_NOT8BITCOLOR"},
    {Dd(330), "DDERR_NOTEXTUREHW"},
    {Dd(335), "DDERR_NOVSYNCHW"},
    {Dd(340), "DDERR_NOZBUFFERHW"},
    {Dd(350), "DDERR_NOZOVERLAYHW"},
    {Dd(360), "DDERR_OUTOFCAPS"},
    {0x8007000Eu, "DDERR_OUTOFMEMORY"},
    {Dd(380), "DDERR_OUTOFVIDEOMEMORY"},
    {Dd(382), "DDERR_OVERLAYCANTCLIP"},
    {Dd(384), "DDERR_OVERLAYCOLORKEYONLYONEACTIVE"},
    {Dd(387), "DDERR_PALETTEBUSY"},
    {Dd(400), "DDERR_COLORKEYNOTSET"},
    {Dd(410), "DDERR_SURFACEALREADYATTACHED"},
    {Dd(420), "DDERR_SURFACEALREADYDEPENDENT"},
    {Dd(430), "DDERR_SURFACEBUSY"},
    {Dd(435), "DDERR_CANTLOCKSURFACE"},
    {Dd(440), "DDERR_SURFACEISOBSCURED"},
    {Dd(450), "DDERR_SURFACELOST"},
    {Dd(460), "DDERR_SURFACENOTATTACHED"},
    {Dd(470), "DDERR_TOOBIGHEIGHT"},
    {Dd(480), "DDERR_TOOBIGSIZE"},
    {Dd(490), "DDERR_TOOBIGWIDTH"},
    {0x80004001u, "DDERR_UNSUPPORTED"},
    {Dd(510), "DDERR_UNSUPPORTEDFORMAT"},
    {Dd(520), "DDERR_UNSUPPORTEDMASK"},
    {Dd(537), "DDERR_VERTICALBLANKINPROGRESS"},
    {Dd(540), "DDERR_WASSTILLDRAWING"},
    {Dd(560), "DDERR_XALIGN"},
    {Dd(561), "DDERR_INVALIDDIRECTDRAWGUID"},
    {Dd(562), "DDERR_DIRECTDRAWALREADYCREATED"},
    {Dd(563), "DDERR_NODIRECTDRAWHW"},
    {Dd(564), "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {Dd(565), "DDERR_NOEMULATION"},
    {Dd(566), "DDERR_REGIONTOOSMALL"},
    {Dd(567), "DDERR_CLIPPERISUSINGHWND"},
    {Dd(568), "DDERR_NOCLIPPERATTACHED"},
    {Dd(569), "DDERR_NOHWND"},
    {Dd(570), "DDERR_HWNDSUBCLASSED"},
    {Dd(571), "DDERR_HWNDALREADYSET"},
    {Dd(572), "DDERR_NOPALETTEATTACHED"},
    {Dd(573), "DDERR_NOPALETTEHW"},
    {Dd(574), "DDERR_BLTFASTCANTCLIP"},
    {Dd(575), "DDERR_NOBLTHW"},
    {Dd(576), "DDERR_NODDROPSHW"},
    {Dd(577), "DDERR_OVERLAYNOTVISIBLE"},
    {Dd(578), "DDERR_NOOVERLAYDEST"},
    {Dd(579), "DDERR_INVALIDPOSITION"},
    {Dd(580), "DDERR_NOTAOVERLAYSURFACE"},
    {Dd(581), "DDERR_EXCLUSIVEMODEALREADYSET"},
    {Dd(582), "DDERR_NOTFLIPPABLE"},
    {Dd(583), "DDERR_CANTDUPLICATE"},
    {Dd(584), "DDERR_NOTLOCKED"},
    {Dd(585), "DDERR_CANTCREATEDC"},
    {Dd(586), "DDERR_NODC"},
    {Dd(587), "DDERR_WRONGMODE"},
    {Dd(588), "DDERR_IMPLICITLYCREATED"},
    {Dd(589), "DDERR_NOTPALETTIZED"},
    {Dd(590), "DDERR_UNSUPPORTEDMODE"},
    {Dd(591), "DDERR_NOMIPMAPHW"},
    {Dd(592), "DDERR_INVALIDSURFACETYPE"},
    {Dd(600), "DDERR_NOOPTIMIZEHW"},
    {Dd(601), "DDERR_NOTLOADED"},
    {Dd(630), "DDERR_NONONLOCALVIDMEM"},
    {Dd(690), "DDERR_MOREDATA"},
    {Dd(695), "DDERR_VIDEONOTACTIVE"},
    {Dd(699), "DDERR_DEVICEDOESNTOWNSURFACE"},
    {Dd(620), "DDERR_DCALREADYCREATED"},
    {Dd(640), "DDERR_CANTPAGELOCK"},
    {Dd(660), "DDERR_CANTPAGEUNLOCK"},
    {Dd(680), "DDERR_NOTPAGELOCKED"},
    {0x800401F0u, "DDERR_NOTINITIALIZED"},
    {300, "Could Not Find End of Tag"},
    {31000, "Unknown Internal Error Occurred"},
};
constexpr const char* kUnknownError = "Unknown Internal Error Occurred";

// Set by EndProcess and not cleared again, as the process does not outlive it.
bool g_fatal = false;

// The cast lets a failure code held as a negative int32_t match its unsigned entry: -2147467259
// finds 0x80004005. The result points into the table itself, which is what lets SetErrorText write
// through it.
ErrorEntry* Find(int32_t code)
{
    for (ErrorEntry& e : g_table)
        if (e.code == static_cast<uint32_t>(code))
            return &e;
    return nullptr;
}

// Does nothing without a graphics context, so an error raised before the graphics are up can still
// be shown.
void ReleaseSurfaces()
{
    if (GxLayer3Base* layer = GetGraphicsContext())
        layer->ReleaseSurfaces();
}

void RestoreSurfaces()
{
    if (GxLayer3Base* layer = GetGraphicsContext())
        layer->RestoreSurfaces();
}

int32_t Show(const char* text, const char* caption) { return platform::ShowSystemMessageBox(GetApplicationWindow(), text ? text : "", caption ? caption : "", platform::MB_OK | platform::MB_ICONERROR); }

// Runs the pre-exit hook once (a fatal error inside the hook goes straight to the exit) and
// ends the process without unwinding: the windows on the stack are neither used nor deleted.
[[noreturn]] void EndProcess()
{
    // The old value is read before the flag is set. If the hook itself raises a fatal error, the
    // inner call finds the flag set, skips the hook and exits, so the two cannot call each other
    // without end.
    const bool first = !g_fatal;
    g_fatal = true;
    if (first)
        if (PreExitHook hook = GetPreExitHook())
            hook();
    platform::PostQuitMessage(kFatalExitStatus);
    // _Exit runs no destructors or atexit handlers and need not flush open streams, so buffered
    // output is written out first.
    std::fflush(nullptr);
    std::_Exit(kFatalExitStatus);
}

// The text is passed as an argument, so a percent sign in it is shown as it stands. The result is
// cut at 339 characters, and as the location comes last, a very long text pushes the file and line
// out.
std::string WithLocation(const char* text, const char* file, int32_t line, bool closing)
{
    char buffer[kErrorBoxTextSize];
    std::snprintf(buffer, sizeof buffer, closing ? "%s\nin %s at line %d\nClosing Application" : "%s\nin %s at line %d", text ? text : "",
                  file ? file : "", line);
    return buffer;
}

// Gives texts without a location the same limit as the buffer in WithLocation: 339 characters stay
// whole, 340 lose the last one.
std::string Bounded(const std::string& text) { return text.size() < kErrorBoxTextSize ? text : text.substr(0, kErrorBoxTextSize - 1); }

} // namespace

// The text is built first, then the surfaces are released so that the box is shown without them.
// They are not restored, because EndProcess does not return.
void FatalErrorBox(const char* text, int32_t line, const char* file, int32_t withLocation)
{
    const std::string shown = withLocation ? WithLocation(text, file, line, true) : Bounded(text ? text : "");
    ReleaseSurfaces();
    Show(shown.c_str(), nullptr);
    EndProcess();
}

void FatalErrorBoxCaption(const char* text, const char* caption, int32_t line, const char* file, int32_t withLocation)
{
    const std::string shown = withLocation ? WithLocation(text, file, line, true) : Bounded(text ? text : "");
    ReleaseSurfaces();
    // The caption is used only together with a location; otherwise Show gets null and the title is
    // empty.
    Show(shown.c_str(), withLocation ? caption : nullptr);
    EndProcess();
}

void ErrorBox(const char* text, int32_t line, const char* file, int32_t withLocation)
{
    // The line end is added before the cut, so a text of 339 characters or more is shown without
    // it.
    const std::string shown = withLocation ? WithLocation(text, file, line, false) : Bounded(std::string(text ? text : "") + "\n");
    ReleaseSurfaces();
    Show(shown.c_str(), nullptr);
    RestoreSurfaces();
}

// Unlike ErrorBox it leaves the surfaces alone, and it hands the message box's result back to the
// caller.
int32_t ErrorBoxCaption(const char* text, const char* caption, int32_t line, const char* file, int32_t withLocation)
{
    const std::string shown = withLocation ? WithLocation(text, file, line, false) : Bounded(text ? text : "");
    return Show(shown.c_str(), withLocation ? caption : nullptr);
}

std::string GetErrorText(int32_t code)
{
    const ErrorEntry* e = Find(code);
    // Both branches are copied into the returned string, so a later SetErrorText does not change
    // what a caller already holds.
    return e ? e->text : kUnknownError;
}

std::string FormatInternalError(int32_t code, const char* item)
{
    std::string text = GetErrorText(code);
    // The item goes in by substitution, never through a format string: table texts can be
    // replaced at run time and may hold any character.
    const size_t at = text.find("%s");
    // Only the first "%s" is replaced. With a null item it stays in the text as it is.
    if (at != std::string::npos && item)
        text.replace(at, 2, item);
    return Bounded(text);
}

// The box goes through ErrorBox even when fatal, so its text lacks the "Closing Application" line
// and the surfaces are restored before the process ends.
void ReportInternalError(int32_t code, const char* item, int32_t line, const char* file, int32_t fatal, int32_t withLocation)
{
    const std::string text = FormatInternalError(code, item);
    ErrorBox(text.c_str(), line, file, withLocation);
    if (fatal)
        EndProcess();
}

bool SetErrorText(int32_t code, const char* text)
{
    ErrorEntry* e = Find(code);
    // The length test leaves room for the terminating zero: 79 characters fit, 80 are refused. A
    // refusal leaves the old text in place, and the copy below relies on this test.
    if (!e || !text || std::strlen(text) >= sizeof e->text)
        return false;
    std::strcpy(e->text, text);
    return true;
}

int32_t ErrorTableSize() { return static_cast<int32_t>(sizeof g_table / sizeof g_table[0]); }
bool FatalErrorInProgress() { return g_fatal; }
