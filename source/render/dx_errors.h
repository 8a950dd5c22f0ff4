// Result codes of the drawing and sound layers and their texts.
//
// The renderer and the sound devices report every failing device call with a text: they pass
// the call's 32-bit result code to Get_DirectX_Error_Text and put the returned text into the
// message they log or throw. The codes keep the numbering of the platform interfaces the game
// was written against (success 0, the COM results, the drawing-surface facility 0x876 with
// surface codes below 700 and 3D codes from 700 on, the sound facility 0x878), so texts in
// logs stay the same; the names below are this engine's own constants for them.
//
// 173 codes are known; they map to 171 different texts (E_NOINTERFACE shares its text with
// DSERR_OTHERAPPHASPRIO, DSERR_ALLOCATED with DSERR_ALREADYINITIALIZED). Any other code gives
// "Unknown Error". Texts are constant and live as long as the program; callers never free them.
#pragma once

#include <cstdint>

namespace dx {

// Builds a failure code: the top bit marks failure, facility 0x876 sits above the low 16 bits, and
// n fills those. Numbers are decimal here but usually hexadecimal in logs: 540 is 0x21C, so the
// code is 0x8876021C. Keep n below 65536, because higher bits would be merged into the facility.
constexpr uint32_t Surface_Code(uint32_t n) {
    return 0x88760000u | n;
}
// Same layout with facility 0x878. The facility keeps equal numbers apart: number 10 is 0x8876000A
// for a surface and 0x8878000A for sound, so the low 16 bits alone do not identify an error.
constexpr uint32_t Sound_Code(uint32_t n) {
    return 0x88780000u | n;
}

// The one success value in this list. Every other constant here has its top bit set and is
// therefore negative when read as a signed 32-bit result.
constexpr uint32_t DX_OK = 0;

// COM results.
constexpr uint32_t E_NOTIMPL = 0x80004001u;
// These names also exist as macros in the Windows headers, and macros ignore namespaces. A source
// that includes those headers before this one would have the names replaced inside these
// declarations.
constexpr uint32_t E_NOINTERFACE = 0x80004002u;
// DirectDraw and DirectSound reuse the COM codes for their general failures, such as an
// unspecified error, a bad argument or lack of memory. Such a code therefore does not tell which
// of the two layers failed.
constexpr uint32_t E_FAIL = 0x80004005u;
constexpr uint32_t CLASS_E_NOAGGREGATION = 0x80040110u;
constexpr uint32_t CO_E_NOTINITIALIZED = 0x800401F0u;
// Facility 7 wraps a Win32 error number in the low 16 bits: 0x0E is 14, out of memory, and 0x57 in
// the next constant is 87, invalid parameter.
constexpr uint32_t E_OUTOFMEMORY = 0x8007000Eu;
constexpr uint32_t E_INVALIDARG = 0x80070057u;

// Surface (drawing) results.
constexpr uint32_t DDERR_ALREADYINITIALIZED = Surface_Code(5);
constexpr uint32_t DDERR_CANNOTATTACHSURFACE = Surface_Code(10);
constexpr uint32_t DDERR_CANNOTDETACHSURFACE = Surface_Code(20);
constexpr uint32_t DDERR_CURRENTLYNOTAVAIL = Surface_Code(40);
constexpr uint32_t DDERR_EXCEPTION = Surface_Code(55);
constexpr uint32_t DDERR_HEIGHTALIGN = Surface_Code(90);
constexpr uint32_t DDERR_INCOMPATIBLEPRIMARY = Surface_Code(95);
constexpr uint32_t DDERR_INVALIDCAPS = Surface_Code(100);
constexpr uint32_t DDERR_INVALIDCLIPLIST = Surface_Code(110);
constexpr uint32_t DDERR_INVALIDMODE = Surface_Code(120);
constexpr uint32_t DDERR_INVALIDOBJECT = Surface_Code(130);
constexpr uint32_t DDERR_INVALIDPIXELFORMAT = Surface_Code(145);
constexpr uint32_t DDERR_INVALIDRECT = Surface_Code(150);
// Number 160 is 0xA0, giving 0x887600A0. DSERR_OTHERAPPHASPRIO has the same low bits under the
// sound facility, 0x887800A0.
constexpr uint32_t DDERR_LOCKEDSURFACES = Surface_Code(160);
constexpr uint32_t DDERR_NO3D = Surface_Code(170);
constexpr uint32_t DDERR_NOALPHAHW = Surface_Code(180);
constexpr uint32_t DDERR_NOCLIPLIST = Surface_Code(205);
constexpr uint32_t DDERR_NOCOLORCONVHW = Surface_Code(210);
constexpr uint32_t DDERR_NOCOOPERATIVELEVELSET = Surface_Code(212);
constexpr uint32_t DDERR_NOCOLORKEY = Surface_Code(215);
constexpr uint32_t DDERR_NOCOLORKEYHW = Surface_Code(220);
constexpr uint32_t DDERR_NODIRECTDRAWSUPPORT = Surface_Code(222);
constexpr uint32_t DDERR_NOEXCLUSIVEMODE = Surface_Code(225);
constexpr uint32_t DDERR_NOFLIPHW = Surface_Code(230);
constexpr uint32_t DDERR_NOGDI = Surface_Code(240);
constexpr uint32_t DDERR_NOMIRRORHW = Surface_Code(250);
constexpr uint32_t DDERR_NOTFOUND = Surface_Code(255);
constexpr uint32_t DDERR_NOOVERLAYHW = Surface_Code(260);
constexpr uint32_t DDERR_NORASTEROPHW = Surface_Code(280);
constexpr uint32_t DDERR_NOROTATIONHW = Surface_Code(290);
constexpr uint32_t DDERR_NOSTRETCHHW = Surface_Code(310);
constexpr uint32_t DDERR_NOT4BITCOLOR = Surface_Code(316);
constexpr uint32_t DDERR_NOT4BITCOLORINDEX = Surface_Code(317);
constexpr uint32_t DDERR_NOT8BITCOLOR = Surface_Code(320);
constexpr uint32_t DDERR_NOTEXTUREHW = Surface_Code(330);
constexpr uint32_t DDERR_NOVSYNCHW = Surface_Code(335);
constexpr uint32_t DDERR_NOZBUFFERHW = Surface_Code(340);
constexpr uint32_t DDERR_NOZOVERLAYHW = Surface_Code(350);
constexpr uint32_t DDERR_OUTOFCAPS = Surface_Code(360);
// Concerns memory on the display adapter and is distinct from E_OUTOFMEMORY, which reports
// ordinary memory. Its value is 0x8876017C.
constexpr uint32_t DDERR_OUTOFVIDEOMEMORY = Surface_Code(380);
constexpr uint32_t DDERR_OVERLAYCANTCLIP = Surface_Code(382);
constexpr uint32_t DDERR_OVERLAYCOLORKEYONLYONEACTIVE = Surface_Code(384);
constexpr uint32_t DDERR_PALETTEBUSY = Surface_Code(387);
constexpr uint32_t DDERR_COLORKEYNOTSET = Surface_Code(400);
constexpr uint32_t DDERR_SURFACEALREADYATTACHED = Surface_Code(410);
constexpr uint32_t DDERR_SURFACEALREADYDEPENDENT = Surface_Code(420);
constexpr uint32_t DDERR_SURFACEBUSY = Surface_Code(430);
constexpr uint32_t DDERR_CANTLOCKSURFACE = Surface_Code(435);
constexpr uint32_t DDERR_SURFACEISOBSCURED = Surface_Code(440);
// Value 0x887601C2. The surface object still exists but its memory is gone, so it has to be
// restored and its contents written again before further use.
constexpr uint32_t DDERR_SURFACELOST = Surface_Code(450);
constexpr uint32_t DDERR_SURFACENOTATTACHED = Surface_Code(460);
constexpr uint32_t DDERR_TOOBIGHEIGHT = Surface_Code(470);
constexpr uint32_t DDERR_TOOBIGSIZE = Surface_Code(480);
constexpr uint32_t DDERR_TOOBIGWIDTH = Surface_Code(490);
constexpr uint32_t DDERR_UNSUPPORTEDFORMAT = Surface_Code(510);
constexpr uint32_t DDERR_UNSUPPORTEDMASK = Surface_Code(520);
constexpr uint32_t DDERR_VERTICALBLANKINPROGRESS = Surface_Code(537);
// Reports that the device is still busy with an earlier operation, a passing state; the same call
// can succeed a moment later.
constexpr uint32_t DDERR_WASSTILLDRAWING = Surface_Code(540);
// From here to 592 the numbers run without a gap, so a mistyped digit lands on another known code
// and yields a believable but wrong text. Where the numbers have gaps, such a slip may give
// "Unknown Error" instead.
constexpr uint32_t DDERR_XALIGN = Surface_Code(560);
constexpr uint32_t DDERR_INVALIDDIRECTDRAWGUID = Surface_Code(561);
constexpr uint32_t DDERR_DIRECTDRAWALREADYCREATED = Surface_Code(562);
constexpr uint32_t DDERR_NODIRECTDRAWHW = Surface_Code(563);
constexpr uint32_t DDERR_PRIMARYSURFACEALREADYEXISTS = Surface_Code(564);
constexpr uint32_t DDERR_NOEMULATION = Surface_Code(565);
constexpr uint32_t DDERR_REGIONTOOSMALL = Surface_Code(566);
constexpr uint32_t DDERR_CLIPPERISUSINGHWND = Surface_Code(567);
constexpr uint32_t DDERR_NOCLIPPERATTACHED = Surface_Code(568);
constexpr uint32_t DDERR_NOHWND = Surface_Code(569);
constexpr uint32_t DDERR_HWNDSUBCLASSED = Surface_Code(570);
constexpr uint32_t DDERR_HWNDALREADYSET = Surface_Code(571);
constexpr uint32_t DDERR_NOPALETTEATTACHED = Surface_Code(572);
constexpr uint32_t DDERR_NOPALETTEHW = Surface_Code(573);
constexpr uint32_t DDERR_BLTFASTCANTCLIP = Surface_Code(574);
constexpr uint32_t DDERR_NOBLTHW = Surface_Code(575);
constexpr uint32_t DDERR_NODDROPSHW = Surface_Code(576);
constexpr uint32_t DDERR_OVERLAYNOTVISIBLE = Surface_Code(577);
constexpr uint32_t DDERR_NOOVERLAYDEST = Surface_Code(578);
constexpr uint32_t DDERR_INVALIDPOSITION = Surface_Code(579);
constexpr uint32_t DDERR_NOTAOVERLAYSURFACE = Surface_Code(580);
constexpr uint32_t DDERR_EXCLUSIVEMODEALREADYSET = Surface_Code(581);
constexpr uint32_t DDERR_NOTFLIPPABLE = Surface_Code(582);
constexpr uint32_t DDERR_CANTDUPLICATE = Surface_Code(583);
// A state error about the order of calls, unlike DDERR_CANTLOCKSURFACE, where taking the lock
// itself fails.
constexpr uint32_t DDERR_NOTLOCKED = Surface_Code(584);
constexpr uint32_t DDERR_CANTCREATEDC = Surface_Code(585);
constexpr uint32_t DDERR_NODC = Surface_Code(586);
constexpr uint32_t DDERR_WRONGMODE = Surface_Code(587);
constexpr uint32_t DDERR_IMPLICITLYCREATED = Surface_Code(588);
constexpr uint32_t DDERR_NOTPALETTIZED = Surface_Code(589);
constexpr uint32_t DDERR_UNSUPPORTEDMODE = Surface_Code(590);
constexpr uint32_t DDERR_NOMIPMAPHW = Surface_Code(591);
constexpr uint32_t DDERR_INVALIDSURFACETYPE = Surface_Code(592);
constexpr uint32_t DDERR_NOOPTIMIZEHW = Surface_Code(600);
constexpr uint32_t DDERR_NOTLOADED = Surface_Code(601);
constexpr uint32_t DDERR_DCALREADYCREATED = Surface_Code(620);
constexpr uint32_t DDERR_NONONLOCALVIDMEM = Surface_Code(630);
constexpr uint32_t DDERR_CANTPAGELOCK = Surface_Code(640);
constexpr uint32_t DDERR_CANTPAGEUNLOCK = Surface_Code(660);
constexpr uint32_t DDERR_NOTPAGELOCKED = Surface_Code(680);
constexpr uint32_t DDERR_MOREDATA = Surface_Code(690);
constexpr uint32_t DDERR_VIDEONOTACTIVE = Surface_Code(695);
// The last number below the 3D range, 0x887602BB. The 3D codes continue in the same facility from
// 0x887602BC, so only the number separates the two groups.
constexpr uint32_t DDERR_DEVICEDOESNTOWNSURFACE = Surface_Code(699);

// 3D device results (each text is the name itself).
constexpr uint32_t D3DERR_BADMAJORVERSION = Surface_Code(700);
constexpr uint32_t D3DERR_BADMINORVERSION = Surface_Code(701);
constexpr uint32_t D3DERR_INVALID_DEVICE = Surface_Code(705);
constexpr uint32_t D3DERR_INITFAILED = Surface_Code(706);
constexpr uint32_t D3DERR_DEVICEAGGREGATED = Surface_Code(707);
constexpr uint32_t D3DERR_EXECUTE_CREATE_FAILED = Surface_Code(710);
constexpr uint32_t D3DERR_EXECUTE_DESTROY_FAILED = Surface_Code(711);
constexpr uint32_t D3DERR_EXECUTE_LOCK_FAILED = Surface_Code(712);
constexpr uint32_t D3DERR_EXECUTE_UNLOCK_FAILED = Surface_Code(713);
// The codes ending in LOCKED and NOT_LOCKED describe the buffer's state at the time of a call,
// while the LOCK_FAILED and UNLOCK_FAILED ones report that the operation itself did not work. The
// texture codes repeat this pattern.
constexpr uint32_t D3DERR_EXECUTE_LOCKED = Surface_Code(714);
constexpr uint32_t D3DERR_EXECUTE_NOT_LOCKED = Surface_Code(715);
constexpr uint32_t D3DERR_EXECUTE_FAILED = Surface_Code(716);
constexpr uint32_t D3DERR_EXECUTE_CLIPPED_FAILED = Surface_Code(717);
// The numbers from 720 to 747 are consecutive, covering textures, matrices, viewport data,
// materials and depth buffers, so neighbouring codes can belong to different subjects.
constexpr uint32_t D3DERR_TEXTURE_NO_SUPPORT = Surface_Code(720);
constexpr uint32_t D3DERR_TEXTURE_CREATE_FAILED = Surface_Code(721);
constexpr uint32_t D3DERR_TEXTURE_DESTROY_FAILED = Surface_Code(722);
constexpr uint32_t D3DERR_TEXTURE_LOCK_FAILED = Surface_Code(723);
constexpr uint32_t D3DERR_TEXTURE_UNLOCK_FAILED = Surface_Code(724);
constexpr uint32_t D3DERR_TEXTURE_LOAD_FAILED = Surface_Code(725);
constexpr uint32_t D3DERR_TEXTURE_SWAP_FAILED = Surface_Code(726);
constexpr uint32_t D3DERR_TEXTURE_LOCKED = Surface_Code(727);
constexpr uint32_t D3DERR_TEXTURE_NOT_LOCKED = Surface_Code(728);
constexpr uint32_t D3DERR_TEXTURE_GETSURF_FAILED = Surface_Code(729);
constexpr uint32_t D3DERR_MATRIX_CREATE_FAILED = Surface_Code(730);
constexpr uint32_t D3DERR_MATRIX_DESTROY_FAILED = Surface_Code(731);
constexpr uint32_t D3DERR_MATRIX_SETDATA_FAILED = Surface_Code(732);
constexpr uint32_t D3DERR_MATRIX_GETDATA_FAILED = Surface_Code(733);
constexpr uint32_t D3DERR_SETVIEWPORTDATA_FAILED = Surface_Code(734);
constexpr uint32_t D3DERR_INVALIDCURRENTVIEWPORT = Surface_Code(735);
constexpr uint32_t D3DERR_INVALIDPRIMITIVETYPE = Surface_Code(736);
constexpr uint32_t D3DERR_INVALIDVERTEXTYPE = Surface_Code(737);
constexpr uint32_t D3DERR_TEXTURE_BADSIZE = Surface_Code(738);
constexpr uint32_t D3DERR_INVALIDRAMPTEXTURE = Surface_Code(739);
constexpr uint32_t D3DERR_MATERIAL_CREATE_FAILED = Surface_Code(740);
constexpr uint32_t D3DERR_MATERIAL_DESTROY_FAILED = Surface_Code(741);
constexpr uint32_t D3DERR_MATERIAL_SETDATA_FAILED = Surface_Code(742);
constexpr uint32_t D3DERR_MATERIAL_GETDATA_FAILED = Surface_Code(743);
constexpr uint32_t D3DERR_INVALIDPALETTE = Surface_Code(744);
constexpr uint32_t D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY = Surface_Code(745);
constexpr uint32_t D3DERR_ZBUFF_NEEDS_VIDEOMEMORY = Surface_Code(746);
constexpr uint32_t D3DERR_SURFACENOTINVIDMEM = Surface_Code(747);
constexpr uint32_t D3DERR_LIGHT_SET_FAILED = Surface_Code(750);
constexpr uint32_t D3DERR_LIGHTHASVIEWPORT = Surface_Code(751);
constexpr uint32_t D3DERR_LIGHTNOTINTHISVIEWPORT = Surface_Code(752);
// Signals that a scene was begun while one was already open; the next code is the reverse, a call
// that needs an open scene without one. The two after them report that beginning or ending failed.
constexpr uint32_t D3DERR_SCENE_IN_SCENE = Surface_Code(760);
constexpr uint32_t D3DERR_SCENE_NOT_IN_SCENE = Surface_Code(761);
constexpr uint32_t D3DERR_SCENE_BEGIN_FAILED = Surface_Code(762);
constexpr uint32_t D3DERR_SCENE_END_FAILED = Surface_Code(763);
constexpr uint32_t D3DERR_INBEGIN = Surface_Code(770);
constexpr uint32_t D3DERR_NOTINBEGIN = Surface_Code(771);
constexpr uint32_t D3DERR_NOVIEWPORTS = Surface_Code(772);
constexpr uint32_t D3DERR_VIEWPORTDATANOTSET = Surface_Code(773);
constexpr uint32_t D3DERR_VIEWPORTHASNODEVICE = Surface_Code(774);
// The highest 3D number listed, 0x88760307. Later Direct3D versions use the same facility with
// larger numbers, for instance 2152 for a lost device; those are not in this list and give
// "Unknown Error".
constexpr uint32_t D3DERR_NOCURRENTVIEWPORT = Surface_Code(775);

// Sound results.
constexpr uint32_t DSERR_ALLOCATED = Sound_Code(10);
constexpr uint32_t DSERR_CONTROLUNAVAIL = Sound_Code(30);
constexpr uint32_t DSERR_INVALIDCALL = Sound_Code(50);
// Value 0x88780046. The call needs a higher cooperative level than the program has set, so
// repeating it unchanged fails again.
constexpr uint32_t DSERR_PRIOLEVELNEEDED = Sound_Code(70);
constexpr uint32_t DSERR_BADFORMAT = Sound_Code(100);
constexpr uint32_t DSERR_NODRIVER = Sound_Code(120);
constexpr uint32_t DSERR_ALREADYINITIALIZED = Sound_Code(130);
// Sound counterpart of DDERR_SURFACELOST, value 0x88780096: the buffer's memory was taken away,
// and after restoring it the samples must be written again.
constexpr uint32_t DSERR_BUFFERLOST = Sound_Code(150);
constexpr uint32_t DSERR_OTHERAPPHASPRIO = Sound_Code(160);
constexpr uint32_t DSERR_UNINITIALIZED = Sound_Code(170);

// One known code: its constant's name and its text.
struct Result_Entry {
    // Stored as the unsigned 32-bit value, so a signed result has to be converted before it is
    // compared. The two pointers refer to constant strings that the entry does not own.
    uint32_t code;
    const char* name;
    const char* text;
};

// The table of known codes (RESULT_ENTRY_COUNT of them, no code twice), for inspection.
extern const Result_Entry RESULT_ENTRIES[];
// The array is declared without a bound, so sizeof cannot measure it from here and a loop needs
// this count. Its value is set in the defining source, so it cannot serve as an array size
// elsewhere.
extern const int RESULT_ENTRY_COUNT;

} // namespace dx

// The text of a result code: a constant text for each known code, "Unknown Error" for any
// other (every positive code but 0 included). Pure; may be called from any thread.
const char* Get_DirectX_Error_Text(uint32_t result);
