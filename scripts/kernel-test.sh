#!/usr/bin/env bash
# The kernel test: the update through a real Linux kernel's USB MIDI drivers, with no sound
# hardware. Debian's kernel package (downloaded, unpacked, never installed) boots under QEMU with
# the host's / shared read-only; in the guest a USB MIDI gadget on the dummy host controller is
# driven by snd-usb-audio as a plugged-in device, ferd-devsim plays the device on the gadget's
# end and ferdupdate updates it. Prints each scenario's result and time; exits non-zero on any
# failure.
#
#   scripts/kernel-test.sh                  the default scenarios
#   scripts/kernel-test.sh rawmidi unplug   only these, in this order (scripts/kernel/scenarios.sh)
#
# FERD_VM_ACCEL=kvm tries KVM first (falls back to TCG when the guest does not boot in time);
# FERD_KERNEL_BUILD is the build folder (default build/kernel, built here), FERD_KERNEL_CACHE
# where the kernel is kept (default build/kernel-cache), FERD_KERNEL_RUNS how many times the
# rawmidi scenario runs, FERD_KERNEL_STRICT=1 fails also on messages the kernel's USB path lost
# (by default they are reported, with the drivers' byte counters that place the loss there),
# FERD_KERNEL_WIRE=1 captures each update's USB transfers (usbmon) and places a difference before
# or after the bus (it slows the guest), FERD_KERNEL_WINDOWS_BUILD is the Windows build that the
# wine scenario runs (default build/windows, from scripts/build-windows.sh), FERD_KERNEL_WINEDEBUG
# Wine's WINEDEBUG there (its standard error is kept as wine.err in the results), FERD_VM_CPU
# QEMU's -cpu (default max).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
# The whole script is one function, read before it runs: an edit while a run goes on (it takes
# minutes) cannot change what it does halfway.
main() {
    root=$PWD

    # Two devices side by side take about twice an update's time, and Wine needs the Windows
    # build: by name only.
    default_scenarios=(rawmidi floor unplug busy identify sequencer sequencer-unplug faults pipewire)
    all_scenarios=("${default_scenarios[@]}" two-devices wine)
    scenarios=("$@")
    ((${#scenarios[@]})) || scenarios=("${default_scenarios[@]}")
    for scenario in "${scenarios[@]}"; do
        if [[ " ${all_scenarios[*]} " != *" $scenario "* ]]; then
            echo "usage: $0 [${all_scenarios[*]}]..." >&2
            exit 2
        fi
    done

    build=$(realpath -m "${FERD_KERNEL_BUILD:-build/kernel}")
    cache=$(realpath -m "${FERD_KERNEL_CACHE:-build/kernel-cache}")
    results=$(realpath -m build/kernel-results)
    # Booting takes up to a minute under TCG, an update under half a minute: the whole run is
    # bounded.
    run_limit=${FERD_KERNEL_TIME_LIMIT:-1500}
    boot_limit_tcg=300
    boot_limit_kvm=60

    # The programs under test: a release build of the two executables.
    if [ -z "${FERD_KERNEL_BUILD:-}" ] || [ ! -x "$build/cli/ferdupdate" ]; then
        release_build "$build" ferdupdate ferd-devsim rawmidi_floor
    fi

    # The kernel: the version that linux-image-amd64 depends on today, unpacked into the cache.
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    if [ -z "$package" ]; then
        echo "kernel-test: apt knows no linux-image-amd64; run apt-get update" >&2
        exit 1
    fi
    version=${package#linux-image-}
    echo "kernel: $package"
    tree=$cache/$version
    mkdir -p "$cache"
    if [ ! -e "$tree/boot/vmlinuz-$version" ]; then
        # As root apt warns that it cannot drop to its own user here; its failure counts.
        if ! (cd "$cache" && rm -f "${package}"_*.deb && apt-get download -q "$package" \
            >"$cache/download.log" 2>&1); then
            cat "$cache/download.log" >&2
            exit 1
        fi
        deb=$(ls "$cache/${package}"_*.deb)
        rm -rf "$tree.part"
        dpkg-deb -x "$deb" "$tree.part"
        depmod -b "$tree.part" "$version"
        mv "$tree.part" "$tree"
        rm -f "$deb"
    fi

    # The initramfs: busybox, the modules that reach the host's root over 9p, and /init.
    initramfs=$cache/initramfs-$version.cpio.gz
    if [ ! -e "$initramfs" ] || [ scripts/kernel/init -nt "$initramfs" ]; then
        staging=$(mktemp -d)
        trap 'rm -rf "$staging"' EXIT
        mkdir -p "$staging/bin" "$staging/modules"
        cp /bin/busybox "$staging/bin/busybox"
        cp scripts/kernel/init "$staging/init"
        modprobe -d "$tree" -S "$version" --show-depends -a virtio_pci 9pnet_virtio 9p |
            awk '$1 == "insmod" { print $2 }' | awk '!seen[$0]++' | while read -r module; do
            cp "$module" "$staging/modules/"
            basename "$module" >>"$staging/modules/order"
        done
        (cd "$staging" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$initramfs"
        rm -rf "$staging"
        trap - EXIT
    fi

    # The results folder, shared writable; the guest reads what to do from it.
    rm -rf "$results"
    mkdir -p "$results"
    cat >"$results/guest.env" <<ENV
ROOT=$root
BUILD=$build
TREE=$tree
SCENARIOS="${scenarios[*]}"
RUNS=${FERD_KERNEL_RUNS:-1}
STRICT=${FERD_KERNEL_STRICT:-}
WIRE=${FERD_KERNEL_WIRE:-}
WINE_DEBUG=${FERD_KERNEL_WINEDEBUG:-}
WINDOWS_BUILD=$(realpath -m "${FERD_KERNEL_WINDOWS_BUILD:-build/windows}")
ENV

    # Boots the guest with the accelerator given; false when it did not boot within the limit.
    boot() {
        local accel=$1 limit=$2
        rm -f "$results/booted"
        qemu-system-x86_64 -accel "$accel" -cpu "$cpu" -smp 2 -m 1536 -nodefaults -display none \
            -no-reboot -kernel "$tree/boot/vmlinuz-$version" -initrd "$initramfs" \
            -append "console=ttyS0 panic=-1 quiet ferd.results=$results ferd.guest=$root/scripts/kernel/guest.sh" \
            -serial "file:$results/console.log" \
            -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
            -virtfs "local,path=$results,mount_tag=results,security_model=none" &
        local qemu=$! start=$SECONDS
        while [ ! -e "$results/booted" ]; do
            if ! kill -0 "$qemu" 2>/dev/null; then
                wait "$qemu" || true
                return 1
            fi
            if ((SECONDS - start > limit)); then
                kill "$qemu"
                wait "$qemu" || true
                return 1
            fi
            sleep 1
        done
        echo "booted ($accel) in $((SECONDS - start)) s"
        while kill -0 "$qemu" 2>/dev/null; do
            if ((SECONDS - start > run_limit)); then
                echo "kernel-test: the guest ran longer than $run_limit s; stopped" >&2
                kill "$qemu"
                break
            fi
            sleep 1
        done
        wait "$qemu" || true
        return 0
    }

    # QEMU's emulated CPU takes the iretq by which Wine returns from its system calls for a
    # supervisor access of the user's stack, which SMAP then refuses (the guest's kernel oopses in
    # wineboot.exe): without SMAP when Wine is to run.
    cpu=${FERD_VM_CPU:-max}
    if [[ " ${scenarios[*]} " =~ " wine " ]] && [ -z "${FERD_VM_CPU:-}" ]; then
        cpu=max,-smap
    fi
    started=$SECONDS
    booted=
    if [ "${FERD_VM_ACCEL:-tcg}" = kvm ]; then
        if [ -w /dev/kvm ] && boot kvm "$boot_limit_kvm"; then
            booted=1
        else
            echo "KVM did not boot the guest within $boot_limit_kvm s: TCG instead"
        fi
    fi
    if [ -z "$booted" ] && ! boot tcg "$boot_limit_tcg"; then
        echo "kernel-test: the guest did not boot; its console:" >&2
        tail -n 40 "$results/console.log" >&2
        exit 1
    fi

    failed=0
    for scenario in "${scenarios[@]}"; do
        file=$results/$scenario.result
        if [ ! -e "$file" ]; then
            echo "FAIL $scenario: no result (the guest stopped early)"
            failed=1
            continue
        fi
        cat "$file"
        head -n 1 "$file" | grep -q '^PASS' || failed=1
    done
    echo "kernel test: $((SECONDS - started)) s in the VM; logs in $results"
    if ((failed)); then
        echo "kernel-test: a scenario failed; the guest's console ends:" >&2
        tail -n 20 "$results/console.log" >&2
        exit 1
    fi
}

main "$@"
