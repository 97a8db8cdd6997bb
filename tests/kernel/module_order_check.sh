#!/usr/bin/env bash
# The guest's initramfs takes each module it loads after those it needs, as the modules' own
# .modinfo names them, unpacked from .xz and .zst (busybox's insmod loads plain files only), and
# leaves out what the kernel has built in; a module that is neither there nor built in fails with
# its name. On a small made-up kernel: Debian 6.1's plain .ko files and 6.12's compressed ones with
# virtio built in are both of this kind.
#
#   bash tests/kernel/module_order_check.sh
set -u
# shellcheck source=kernel_lib.sh
. "$(dirname "$0")/kernel_lib.sh"
test_need xz zstd

work=$(mktemp -d "${TMPDIR:-/tmp}/lpt-modules.XXXXXX")
trap 'rm -rf "$work"' EXIT
KERNEL_MODULE_DIR=$work/lib/modules/1.0
mkdir -p "$KERNEL_MODULE_DIR/kernel/fs" "$KERNEL_MODULE_DIR/kernel/net" "$work/tree/modules"

# module NAME DEPENDS: a module file whose .modinfo says what it needs, among other strings.
module() { printf 'ELF\0license=GPL\0depends=%s\0intree=Y\0name=%s\0' "$2" "$1"; }
module top "low,mid-dash,inside" >"$KERNEL_MODULE_DIR/kernel/fs/top.ko"
module low "" | xz >"$KERNEL_MODULE_DIR/kernel/net/low.ko.xz"
module mid-dash "low" | zstd -q >"$KERNEL_MODULE_DIR/kernel/net/mid-dash.ko.zst"
module other "missing" >"$KERNEL_MODULE_DIR/kernel/net/other.ko"
echo kernel/drivers/inside.ko >"$KERNEL_MODULE_DIR/modules.builtin"

kernel_modules_index
: >"$work/tree/modules/order"
kernel_module_add "$work/tree" order top
order=$(tr '\n' ' ' <"$work/tree/modules/order")
[ "$order" = "low mid_dash top " ] || test_fail "the load order is '$order', not each module after those it needs"
[ ! -e "$work/tree/modules/inside.ko" ] || test_fail "a built-in module was copied"
cmp -s <(module low "") "$work/tree/modules/low.ko" || test_fail "low.ko.xz is not unpacked whole"
cmp -s <(module mid-dash low) "$work/tree/modules/mid_dash.ko" || test_fail "mid-dash.ko.zst is not unpacked whole"
# A second list beside the first: what is there already is not added again.
kernel_module_add "$work/tree" later mid_dash
[ ! -s "$work/tree/modules/later" ] || test_fail "a module already there was added again: $(cat "$work/tree/modules/later")"

said=$( (kernel_module_add "$work/tree" later other) 2>&1) && test_fail "a module that needs a missing one was taken"
[[ $said == *"no module missing"* ]] || test_fail "a missing module was told as '$said'"
echo "PASS: load order $order, built-in left out, .xz and .zst unpacked, a missing module named"
