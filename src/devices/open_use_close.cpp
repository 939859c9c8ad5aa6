// OPEN, USE and CLOSE: making devices usable, current, and released again.
// Each works on the device's entry selected and selects the current device
// again when it is done, also when it fails.
#include <cstring>

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "devices/device_params.h"
#include "devices/file_device.h"
#include "devices/file_services.h"
#include "devices/output.h"

namespace tessera {

namespace {

constexpr uint8_t kConsole = 0;

bool isFileDevice(uint8_t d) { return d >= 2 && d <= 4; }

// Selects a device's entry for the life of the object, then the current
// device's again.
struct Selection {
  Machine& m;
  Selection(Machine& machine, uint8_t d) : m(machine) { selectDevice(m, d); }
  ~Selection() { selectDevice(m, m.io); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
};

// The console's echo parameter: "0" echo on, "1" off; error 48 otherwise.
void applyEcho(Machine& m, const DeviceParams& p) {
  if (p.count == 0) return;
  if (p.count > 1) raise(m, kErrDeviceParam);
  if (p.is(m, 0, "0", 1)) {
    m.echoMask = 0xFF;
  } else if (p.is(m, 0, "1", 1)) {
    m.echoMask = 0;
  } else {
    raise(m, kErrDeviceParam);
  }
}

// A record number or END (parameter i), then an offset (parameter i + 1).
void positionParams(Machine& m, const DeviceParams& p, int i, FilePosition& pos) {
  if (i + 1 < p.count && !p.empty(i + 1)) pos.offset = paramInteger(m, p, i + 1);
  if (i < p.count && !p.empty(i)) {
    if (p.is(m, i, "END", 3)) {
      pos.atEnd = true;
    } else {
      pos.record = paramInteger(m, p, i);
    }
  }
}

// The drive parameter: one letter, or empty for the routine drive.
uint8_t driveParam(Machine& m, const DeviceParams& p) {
  if (p.count == 0 || p.empty(0)) return m.routineDrive;
  if (p.len[0] != 1) raise(m, kErrDeviceParam);
  uint8_t c = m.mem[p.start[0]];
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
  return static_cast<uint8_t>(c - 'A');
}

// Binds file device d to its file, creating the file when it is new, and
// positions it as asked.
void openFileDevice(Machine& m, uint8_t d, const DeviceParams& p) {
  if (p.count > 4) raise(m, kErrDeviceParam);
  FilePosition pos;
  positionParams(m, p, 2, pos);
  if (p.count >= 2) {
    m.fileName[0] = p.len[1];
    std::memcpy(m.fileName + 1, m.mem + p.start[1], p.len[1]);
  }
  uint8_t drive = driveParam(m, p);
  uint8_t name[4] = {'D', 'E', 'V', static_cast<uint8_t>('0' + d)};
  if (p.count > 0 && m.fileName[0] > 0) {
    deviceSetName(m, drive, m.fileName + 1, m.fileName[0]);
  } else {
    deviceSetName(m, drive, name, 4);
  }
  Device& dev = m.dev[d];
  if (deviceFileExists(m)) {
    deviceOpenFile(m);
    dev.input = kInputReadable;
  } else {
    deviceCreateFile(m);
    dev.input = kInputExhausted;
  }
  dev.bufPos = dev.bufStart;
  dev.count = dev.limit;
  positionFileDevice(m, d, pos);
}

// A USE or CLOSE argument's device number and its ":" parameters.
uint8_t deviceWithParams(Machine& m, DeviceParams& p) {
  uint8_t d = deviceNumber(m);
  if (m.cc == kClsColon) {
    advance(m);
    deviceParams(m, p);
  }
  return d;
}

// One OPEN argument: device[:parameters[:timeout]] or device::timeout.
void openArgument(Machine& m) {
  uint16_t mark = m.vsp;
  uint8_t d = deviceNumber(m);
  DeviceParams p;
  int32_t seconds;
  if (m.cc == kClsColon) {
    advance(m);
    if (m.cc == kClsColon) {
      timeoutArg(m, &seconds);
    } else {
      deviceParams(m, p);
      timeoutArg(m, &seconds);
    }
  }
  if (m.skip) return;
  {
    Selection sel(m, d);
    m.dev[d].flags = 0;
    if (d == kConsole) applyEcho(m, p);
    if (isFileDevice(d)) openFileDevice(m, d, p);
    m.dev[d].flags |= kDevOpen;
  }
  m.vsp = mark;
}

// One USE argument: device[:parameters].
void useArgument(Machine& m) {
  uint16_t mark = m.vsp;
  DeviceParams p;
  uint8_t d = deviceWithParams(m, p);
  if (m.skip) return;
  {
    Selection sel(m, d);
    if (!(m.dev[d].flags & kDevOpen)) raise(m, kErrNotOpen);
    if (d == kConsole) applyEcho(m, p);
    if (isFileDevice(d)) {
      if (p.count > 2) raise(m, kErrDeviceParam);
      FilePosition pos;
      positionParams(m, p, 0, pos);
      positionFileDevice(m, d, pos);
    }
    m.io = d;
  }
  m.vsp = mark;
}

// One CLOSE argument: device[:parameter].
void closeArgument(Machine& m) {
  uint16_t mark = m.vsp;
  DeviceParams p;
  uint8_t d = deviceWithParams(m, p);
  if (m.skip) return;
  if (p.count > 1 || (p.count == 1 && p.len[0] != 1)) raise(m, kErrDeviceParam);
  {
    Selection sel(m, d);
    if (isFileDevice(d)) {
      flushFileDevice(m, d);
      if (p.count == 1 && !p.is(m, 0, "0", 1)) {
        deviceDeleteFile(m);
      } else {
        deviceCloseFile(m);
      }
      m.dev[d].bufPos = m.dev[d].bufStart;
      m.dev[d].count = m.dev[d].limit;
    }
    m.dev[d].flags = 0;
    if (d == m.io) m.io = kConsole;
  }
  m.vsp = mark;
}

// The argument loop shared by the three commands.
void deviceCommand(Machine& m, void (*argument)(Machine&)) {
  requireArgs(m);
  if (m.argForm != kArgsSkipIndirect) argument(m);
  while (!argSeparator(m)) argument(m);
  commandDone(m);
}

}  // namespace

void cmdOpen(Machine& m) { deviceCommand(m, openArgument); }
void cmdUse(Machine& m) { deviceCommand(m, useArgument); }
void cmdClose(Machine& m) { deviceCommand(m, closeArgument); }

}  // namespace tessera
