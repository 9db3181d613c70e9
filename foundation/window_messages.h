/*
 * Names the program's window message ids as constexpr values, so a receiver can use them as switch
 * case labels. Three take their values from platform::msg. All the others, WM_COMMAND included,
 * are absolute literals rather than offsets from WM_USER, so moving the platform's user base
 * leaves them in place. The values are neither all distinct nor all in ascending order, so a new
 * id must be checked against the whole list. The logo click is the one id not fixed here: it is
 * registered by name at run time.
 */
#pragma once

#include "platform/message.h"

#include <string>

// The program's own window messages: its internal protocol. One id may mean different things
// at different receivers; the receiving class decides. Records passed with a message are the
// receiver's unless the sender says otherwise.

using platform::MessageId;

inline constexpr MessageId WM_CLOSE = platform::msg::Close;
// A literal, unlike its three neighbours, so it does not follow platform::msg and matches only
// this exact value.
inline constexpr MessageId WM_COMMAND = 0x0111;
inline constexpr MessageId WM_TIMER = platform::msg::Timer;
inline constexpr MessageId WM_USER = platform::msg::UserBase;
// The main frame's status-bar message pane: WM_SETMESSAGESTRING shows a passing text, or the
// string-table text of wParam when there is none; WM_POPMESSAGESTRING ends the passing text with
// the text to show again. The text is a borrowed const QString payload (sent).
inline constexpr MessageId WM_SETMESSAGESTRING = 0x0362;
inline constexpr MessageId WM_POPMESSAGESTRING = 0x0375;

// From here on, every id is the program's own literal. A repeated value still compiles, so each
// new one needs comparing with the whole list.
inline constexpr MessageId WM_STARTTRIGG = 0x623;
inline constexpr MessageId WM_STOPTRIGG = 0x624;
inline constexpr MessageId WM_HULERROR = 0x659;
inline constexpr MessageId WM_LINKPING = 0x65A;
inline constexpr MessageId WM_SEQLOOP = 0x6B2;
inline constexpr MessageId WM_REQDATA = 0x6B3;
inline constexpr MessageId WM_PAGEDATA = 0x6B4;
inline constexpr MessageId WM_DATASENT = 0x6B5;
inline constexpr MessageId WM_ERROR = 0x6BD;
inline constexpr MessageId WM_PING = 0x6BE;
inline constexpr MessageId WM_DEVICESTATE = 0x6BF;
inline constexpr MessageId WM_LOGINFAILED = 0x6C8;
inline constexpr MessageId WM_PAGELEN = 0x6CA;
inline constexpr MessageId WM_PAGEWORDS = 0x6CB;
inline constexpr MessageId WM_ALLPGLNG = 0x6CC;
inline constexpr MessageId WM_PARAMDATA = 0x6CE;
inline constexpr MessageId WM_PARAMTREE = 0x6CF;
inline constexpr MessageId WM_PARAMVALUE = 0x6D0;
inline constexpr MessageId WM_LOGPARAMINFO = 0x6D1;
inline constexpr MessageId WM_PERIODICPWD = 0x6D2;
inline constexpr MessageId WM_PARAMUPDATE = 0x6D4;
inline constexpr MessageId WM_PARAMVALUEINFO = 0x6D6;
inline constexpr MessageId WM_LOGCOUPLPOINT = 0x6D7;
inline constexpr MessageId WM_PERIODICDATA = 0x6D8;
inline constexpr MessageId WM_LOGINDLG = 0x6DA;
inline constexpr MessageId WM_LOCK = 0x6DB;
inline constexpr MessageId WM_UNLOCK = 0x6DC;
inline constexpr MessageId WM_DELCURVE = 0x6DD;
inline constexpr MessageId WM_LOCKDONE = 0x6DF;
inline constexpr MessageId WM_EXCLUSIVE = 0x6E1;
inline constexpr MessageId WM_QUERYDEVICE = 0x6E2;
inline constexpr MessageId WM_CHANGEDPASSWORD = 0x6E3;
inline constexpr MessageId WM_ISCLOSEREQUEST = 0x6E4;
inline constexpr MessageId WM_GETFRAMEFLAG = 0x6E6;
inline constexpr MessageId WM_ACTFUELSDATA = 0x6E8;
inline constexpr MessageId WM_UNLOCKSTEP = 0x6ED;
inline constexpr MessageId WM_DATAREADY = 0x6EE;
// 0x6EF, 0x6F0 and 0x6F1 each carry two names (WM_SYNCHQEN/WM_RCURVEPOINT1,
// WM_COMMINTERRUPT/WM_RCURVEPOINT2, WM_BLOCKTEXT/WM_RCURVEPOINT3). One switch cannot list both
// names of a pair as case labels, because duplicate case values do not compile, so a receiver
// handles only one meaning of each value.
inline constexpr MessageId WM_SYNCHQEN = 0x6EF;
inline constexpr MessageId WM_RCURVEPOINT1 = 0x6EF;
inline constexpr MessageId WM_COMMINTERRUPT = 0x6F0;
inline constexpr MessageId WM_RCURVEPOINT2 = 0x6F0;
inline constexpr MessageId WM_BLOCKTEXT = 0x6F1;
inline constexpr MessageId WM_RCURVEPOINT3 = 0x6F1;
// These four have values of their own, 0x6F2 to 0x6F5, unlike the three names above that share
// theirs.
inline constexpr MessageId WM_WCURVEPOINT1 = 0x6F2;
inline constexpr MessageId WM_WCURVEPOINT2 = 0x6F3;
inline constexpr MessageId WM_WCURVEPOINT3 = 0x6F4;
inline constexpr MessageId WM_WCURVEPOINT4 = 0x6F5;
inline constexpr MessageId WM_BACKUPOK = 0x6F9;
inline constexpr MessageId WM_EEPROMADDR = 0x6FA;
// To the main frame: wParam 1 a backup or restore runs, anything else it has ended.
inline constexpr MessageId WM_BKPRSTBUSY = 0x6FE;
// The list leaves numeric order here: WM_BKPRSTBUSY's 0x6FE stands before 0x6FB to 0x6FD, so
// looking only at neighbouring lines misses values already taken.
inline constexpr MessageId WM_EEPROMLEN = 0x6FB;
inline constexpr MessageId WM_EEPROMDATASENT = 0x6FC;
inline constexpr MessageId WM_TESTPHASE = 0x6FD;
// Posted; wParam the number of the value whose complement broke.
inline constexpr MessageId WM_ERRORINVERS = 0x6FF;
inline constexpr MessageId WM_EEPROMDATA = 0x700;
inline constexpr MessageId WM_ACTFUELCHNG = 0x702;
inline constexpr MessageId WM_FIRSTINIT = 0x703;
inline constexpr MessageId WM_FIRSTINITSHOW = 0x704;
inline constexpr MessageId WM_RESTORESTATUS = 0x705;
inline constexpr MessageId WM_CONFIGFLAGS = 0x706;
inline constexpr MessageId WM_CONNSTATE = 0x716;
inline constexpr MessageId WM_NEXTSTEP = 0x717;
inline constexpr MessageId WM_VIEWSIZE = 0x718;
inline constexpr MessageId WM_ASNREADY = 0x719;
inline constexpr MessageId WM_STARTUP = 0x71A;
inline constexpr MessageId WM_PARAM112 = 0x71C;
inline constexpr MessageId WM_REFRESHCURRENTPHASE = 0x71F;
inline constexpr MessageId WM_TRIGRUNS = 0x722;
inline constexpr MessageId WM_TRENDRUNS = 0x723;
inline constexpr MessageId WM_UPDATESTATE = 0x725;
inline constexpr MessageId WM_PINGHUL = 0x728;
inline constexpr MessageId WM_SHOWINFOMODE = 0x729;
inline constexpr MessageId WM_ACTIONCOMPLETED = 0x72A;
inline constexpr MessageId WM_PMPAGE = 0x72B;
inline constexpr MessageId WM_PARAMINFOPAGE = 0x72C;
inline constexpr MessageId WM_PAGEPROGRESS = 0x72D;
inline constexpr MessageId WM_SEQABORT = 0x72E;
inline constexpr MessageId WM_STARTAUTOMATICBACKUP = 0x72F;
inline constexpr MessageId WM_PWDTEXT = 0x771;
inline constexpr MessageId WM_COUPLCHECKSTATE = 0x7BC;
inline constexpr MessageId WM_CLOSEAPP = 0x7BD;
inline constexpr MessageId WM_COUPLBUTTON = 0x7BE;
inline constexpr MessageId WM_PERIODSTAT = 0x7C4;
inline constexpr MessageId WM_CURVEDATA = 0x7C5;
inline constexpr MessageId WM_POINTSET = 0x7C6;
inline constexpr MessageId WM_POINTREAD = 0x7C7;
inline constexpr MessageId WM_COUPLDONE = 0x7C8;
inline constexpr MessageId WM_POINTSETRAM = 0x7C9;
// Distinct from WM_STATCHANGED5 (0x7E5); handling one does not catch the other.
inline constexpr MessageId WM_STATCHANGED = 0x7CA;
inline constexpr MessageId WM_FOCUSSTAT = 0x7CC;
inline constexpr MessageId WM_UPDATEUSINGMODE = 0x7CD;
inline constexpr MessageId WM_DRIVEPROGRESS = 0x7CE;
inline constexpr MessageId WM_COUPLP2001 = 0x7D1;
inline constexpr MessageId WM_P641R = 0x7D2;
inline constexpr MessageId WM_MINMAXSET = 0x7D3;
inline constexpr MessageId WM_PHASE = 0x7D4;
inline constexpr MessageId WM_P0ENABLED = 0x7D5;
inline constexpr MessageId WM_P1ENABLED = 0x7D6;
inline constexpr MessageId WM_COUPLP2007 = 0x7D7;
inline constexpr MessageId WM_CLOSEUPDATES = 0x7D8;
// WM_CLOSE1 to WM_CLOSE4 are program ids separate from WM_CLOSE, which takes the platform's close
// value, so each needs its own handling.
inline constexpr MessageId WM_CLOSE1 = 0x7D9;
inline constexpr MessageId WM_CLOSE2 = 0x7DA;
inline constexpr MessageId WM_CLOSE3 = 0x7DB;
inline constexpr MessageId WM_CLOSE4 = 0x7DC;
inline constexpr MessageId WM_COUPLERROR = 0x7DD;
inline constexpr MessageId WM_FOCUSCHANGED = 0x7DF;
inline constexpr MessageId WM_CANCEL = 0x7E0;
inline constexpr MessageId WM_READDRIVENPOINT = 0x7E1;
inline constexpr MessageId WM_ADJUSTSTATUS = 0x7E2;
inline constexpr MessageId WM_DRIVINGINPARTS = 0x7E3;
inline constexpr MessageId WM_COUPLP2020 = 0x7E4;
inline constexpr MessageId WM_STATCHANGED5 = 0x7E5;
inline constexpr MessageId WM_P947_B5 = 0x7E6;
inline constexpr MessageId WM_VSDACTIVATION = 0x7E7;
// Sent: the payload is the text (a borrowed QByteArray, valid during the call), lParam the level.
inline constexpr MessageId WM_SEQLOG = 0xAC8;
// Ids from 0x1401 upward sit well above the rest, yet they are literals like the others and need
// the same check for repeats.
inline constexpr MessageId WM_LANGUAGE = 0x1401;
inline constexpr MessageId WM_PRESSCHAR = 0x1402;
inline constexpr MessageId WM_TRENDSELECT = 0x1403;
inline constexpr MessageId WM_PWD = 0x1FC8;
// Three consecutive ids, 0x2340 to 0x2342, the highest values in the list.
inline constexpr MessageId WM_EH_REQDATA = 0x2340;
inline constexpr MessageId WM_EH_SENDDATA = 0x2341;
inline constexpr MessageId WM_EH_PERPWD = 0x2342;

// The logo's click, registered by name as the platform gives registered ids.
MessageId logoClickMessage();
