# shellcheck shell=bash
# USB MIDI gadgets through configfs, each on its own dummy controller, and where their ALSA cards
# are. Sourced by guest.sh.

gadget_root=/sys/kernel/config/usb_gadget

# Makes gadget N on dummy_udc.N (ids of our own, one MIDI in and one out port) and waits until
# snd-usb-audio has made its card on the host side.
make_gadget() {
    local n=$1 g=$gadget_root/ferd$1
    mkdir -p "$g" || return 1
    echo 0x1209 >"$g/idVendor"
    echo 0xfe0d >"$g/idProduct"
    echo 0x0100 >"$g/bcdDevice"
    echo 0x0200 >"$g/bcdUSB"
    mkdir -p "$g/strings/0x409"
    echo "FerdUpdator kernel test" >"$g/strings/0x409/manufacturer"
    echo "USB Audio Device" >"$g/strings/0x409/product"
    echo "ferd-$n" >"$g/strings/0x409/serialnumber"
    mkdir -p "$g/configs/c.1/strings/0x409"
    echo "MIDI" >"$g/configs/c.1/strings/0x409/configuration"
    mkdir -p "$g/functions/midi.m"
    echo 1 >"$g/functions/midi.m/in_ports"
    echo 1 >"$g/functions/midi.m/out_ports"
    echo "gadget$n" >"$g/functions/midi.m/id"
    [ -e "$g/configs/c.1/midi.m" ] || ln -s "$g/functions/midi.m" "$g/configs/c.1/"
    bind_gadget "$n"
}

# Binds gadget N to its controller and waits (up to 30 s) until both of its cards are there.
bind_gadget() {
    local n=$1 before
    before=$(host_cards | wc -l)
    echo "dummy_udc.$n" >"$gadget_root/ferd$n/UDC" || return 1
    for _ in $(seq 300); do
        if [ -n "$(gadget_card "$n")" ] && [ "$(host_cards | wc -l)" -gt "$before" ]; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

unbind_gadget() {
    echo "" >"$gadget_root/ferd$1/UDC"
}

# The card number of gadget N's own end (the f_midi card), empty when it has none.
gadget_card() {
    awk -v id="gadget$1" '$2 == "[" id || $2 == "[" id "]:" { print $1 }' /proc/asound/cards
}

# The card numbers of the host side's USB MIDI devices, one a line.
host_cards() {
    awk '/USB-Audio - USB Audio Device/ { print $1 }' /proc/asound/cards
}
