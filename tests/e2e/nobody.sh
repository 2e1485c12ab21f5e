# Sourced by the tests that run part of themselves as uid 65534 (nobody). That user may not
# reach the checkout or the build (a checkout in a home folder of mode 0700, say): what it runs
# and reads is copied into a folder of the test's own, under the test's scratch folder, that
# every user may read.

# for_nobody DIR FILE...: copies each FILE into DIR (made where missing) as DIR/NAME.
for_nobody() {
  nobody_dir=$1
  shift
  mkdir -p "$nobody_dir"
  chmod 755 "$nobody_dir"
  for nobody_file in "$@"; do
    cp "$nobody_file" "$nobody_dir/"
    chmod a+rX "$nobody_dir/${nobody_file##*/}"
  done
}

# nobody_sanitizers DIR: the suppression files named in ASAN_OPTIONS and LSAN_OPTIONS are
# copied into DIR, and the options name the copies (a sanitizer that cannot read its
# suppression file ends the program).
nobody_sanitizers() {
  for nobody_var in ASAN_OPTIONS LSAN_OPTIONS; do
    eval "nobody_value=\${$nobody_var-}"
    [ -n "$nobody_value" ] || continue
    nobody_options=
    nobody_ifs=$IFS
    IFS=:
    for nobody_option in $nobody_value; do
      case $nobody_option in
        suppressions=*)
          for_nobody "$1" "${nobody_option#suppressions=}"
          nobody_option=suppressions=$1/${nobody_option##*/}
          ;;
      esac
      nobody_options=${nobody_options:+$nobody_options:}$nobody_option
    done
    IFS=$nobody_ifs
    eval "$nobody_var=\$nobody_options"
    export "${nobody_var?}"
  done
}
