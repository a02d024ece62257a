// Writes a dBASE III table with Perl's XBase, the independent writer of the
// tables that stand for a user's files in the tests.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "tests/RunCommand.h"

// Path is the table without its extension (".DBF" is added, upper-cased);
// Fields "NAME:TYPE:LENGTH:DECIMALS,..."; each row's values separated by
// '|', a row that starts with '*' written deleted. Scratch holds the script
// and the rows. Returns what the writer printed; Status its exit status.
inline std::string WritePerlXBaseTable(const std::string& Scratch, const std::string& Path, const std::string& Fields,
                                       const std::vector<std::string>& Rows, int* Status) {
    static const char* const kWriter =
        "use strict; use XBase;\n"
        "my ($file, $layout, $rows) = @ARGV;\n"
        "my (@n, @t, @l, @d);\n"
        "for (split /,/, $layout) { my ($a, $b, $c, $e) = split /:/; push @n, $a; push @t, $b; push @l, $c; push @d, $e; }\n"
        "unlink \"$file.dbf\";\n"
        "my $tb = XBase->create(name => $file, field_names => \\@n, field_types => \\@t, field_lengths => \\@l,\n"
        "  field_decimals => \\@d, version => 3) or die XBase->errstr;\n"
        "open my $in, '<', $rows or die \"$rows: $!\";\n"
        "my $i = 0;\n"
        "while (my $line = <$in>) {\n"
        "  chomp $line;\n"
        "  my $del = $line =~ s/^\\*//;\n"
        "  $tb->set_record($i, split(/\\|/, $line, -1)) or die $tb->errstr;\n"
        "  $tb->delete_record($i) if $del;\n"
        "  $i++;\n"
        "}\n"
        "$tb->close;\n"
        "rename \"$file.dbf\", \"$file.DBF\" or die \"rename: $!\";\n";
    std::ofstream(Scratch + "/w.pl") << kWriter;
    {
        std::ofstream rows(Scratch + "/rows.txt");
        for (const auto& r : Rows) rows << r << "\n";
    }
    return RunCmd("perl " + Scratch + "/w.pl " + Path + " '" + Fields + "' " + Scratch + "/rows.txt 2>&1", Status);
}
